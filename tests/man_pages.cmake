# Each generated man page must render with its NAME, SYNOPSIS and OPTIONS.
get_property(rx_man_pages GLOBAL PROPERTY RX_MAN_PAGES)
foreach(page ${rx_man_pages})
  get_filename_component(tool ${page} NAME_WE)
  add_test(NAME man_page.${tool}
           COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DTOOL=${tool}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckManPage.cmake)
endforeach()
