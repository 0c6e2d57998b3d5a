# Man pages for the tools, generated at build time from their --help and
# --version by help2man and installed into share/man/man1.
#
#   rx_add_man_page(rxsearch "search files for a pattern")
#
# Each page is listed in the global property RX_MAN_PAGES, which the tests
# read to check that every page renders with its sections.  Without
# help2man the pages are left out, with a note.
include(GNUInstallDirs)
find_program(RX_HELP2MAN help2man)
if(NOT RX_HELP2MAN)
  message(STATUS "help2man not found: the tools' man pages are not built")
endif()

function(rx_add_man_page target description)
  if(NOT RX_HELP2MAN)
    return()
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${RX_HELP2MAN} --no-info --name=${description} --output=${page}
            $<TARGET_FILE:${target}>
    DEPENDS ${target}
    COMMENT "Generating the man page ${target}.1"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY RX_MAN_PAGES ${page})
endfunction()
