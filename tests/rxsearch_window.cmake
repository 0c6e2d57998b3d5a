# rxsearch_window_test tests the tool's window source, from its core library.
if(NOT TARGET rxsearch_window_test)
  return()
endif()
if(TARGET rxsearch_core)
  target_link_libraries(rxsearch_window_test PRIVATE rxsearch_core)
else()
  set_target_properties(rxsearch_window_test PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
