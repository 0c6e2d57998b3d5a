# rxsearch_test runs the built rxsearch as a process: it is told the tool's
# path (empty when the tools are not built, and the tests skip).
if(NOT TARGET rxsearch_test)
  return()
endif()
target_link_libraries(rxsearch_test PRIVATE rx_version)  # the version --version must print
if(TARGET rxsearch)
  target_compile_definitions(rxsearch_test PRIVATE RXSEARCH_PATH="$<TARGET_FILE:rxsearch>")
  add_dependencies(rxsearch_test rxsearch)
  # The terminal test reads the tool's exit status through this helper.
  add_executable(exit_status exit_status.cpp)
  target_link_libraries(exit_status PRIVATE rx_warnings)
  target_compile_definitions(rxsearch_test PRIVATE EXIT_STATUS_PATH="$<TARGET_FILE:exit_status>")
  add_dependencies(rxsearch_test exit_status)
else()
  target_compile_definitions(rxsearch_test PRIVATE RXSEARCH_PATH="" EXIT_STATUS_PATH="")
endif()
# The sanitizers reserve terabytes of address space: the tests that run the
# tool under an address-space limit (ulimit -v) skip then.
if(RX_SANITIZE)
  target_compile_definitions(rxsearch_test PRIVATE RXSEARCH_SANITIZED=1)
endif()
