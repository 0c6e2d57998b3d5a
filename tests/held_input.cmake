# held_input_test compiles the tool's in-memory input holder (and the
# interrupt flag it reads) into the test itself.
if(NOT TARGET held_input_test)
  return()
endif()
target_sources(held_input_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/rxsearch/HeldInput.cpp
                                       ${PROJECT_SOURCE_DIR}/tools/rxsearch/Interrupt.cpp)
target_include_directories(held_input_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/rxsearch)
