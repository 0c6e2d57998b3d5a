# Renders the man page PAGE as a reader would (man -l, or groff when man is
# missing) and checks that it has a NAME naming TOOL, a SYNOPSIS and the
# options --help and --version.  Run by ctest: cmake -DPAGE=… -DTOOL=… -P CheckManPage.cmake
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "no man page at ${PAGE}")
endif()
find_program(man_program man)
find_program(groff_program groff)
if(man_program)
  set(ENV{MANWIDTH} 80)
  execute_process(COMMAND ${man_program} -P cat -l ${PAGE} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors)
elseif(groff_program)
  execute_process(COMMAND ${groff_program} -man -Tascii -P-c -P-b -P-u ${PAGE} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE text ERROR_VARIABLE errors)
else()
  message(FATAL_ERROR "neither man nor groff is installed to render ${PAGE}")
endif()
if(rc OR NOT errors STREQUAL "")
  message(FATAL_ERROR "rendering ${PAGE} failed (${rc}): ${errors}")
endif()
# Overstrike bold and underline, should the renderer keep them.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
foreach(section NAME SYNOPSIS)
  if(NOT text MATCHES "\n${section}\n")
    message(FATAL_ERROR "${PAGE} has no ${section} section:\n${text}")
  endif()
endforeach()
# The options, whether under OPTIONS or in headings of the tool's own.
foreach(option --help --version)
  if(NOT text MATCHES "[ ,]${option}[ ,\n]")
    message(FATAL_ERROR "${PAGE} does not document ${option}:\n${text}")
  endif()
endforeach()
if(NOT text MATCHES "NAME\n[ \n]*${TOOL} +- ")
  message(FATAL_ERROR "the NAME section of ${PAGE} does not name ${TOOL}:\n${text}")
endif()
