# The shared library exports the public API and no symbol of the engine.
if(NOT CMAKE_NM)
  return()
endif()
add_test(NAME shared_library.exports_no_engine_symbol
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:RegularExpressionShared>
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake)
