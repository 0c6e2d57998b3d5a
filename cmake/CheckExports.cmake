# Lists the dynamic symbols that LIBRARY defines (nm -D --defined-only) and
# fails when one belongs to the engine (rx::engine) or when the public API
# (TRegularExpression, TComponent) is missing from them.  Run by ctest:
#   cmake -DNM=nm -DLIBRARY=libRegularExpression.so -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY} RESULT_VARIABLE rc
                OUTPUT_VARIABLE symbols ERROR_VARIABLE errors)
if(rc)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*rx::engine::[^\n]*" engine "${symbols}")
if(engine)
  list(LENGTH engine count)
  list(JOIN engine "\n" engine)
  message(FATAL_ERROR "${LIBRARY} exports ${count} engine symbols:\n${engine}")
endif()
foreach(public "rx::TRegularExpression::SearchString" "classlib::TComponent::TComponent")
  string(FIND "${symbols}" "${public}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} does not export ${public}")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "\n${symbols}")
list(LENGTH lines count)
message(STATUS "${LIBRARY}: ${count} exported symbols, none of the engine")
