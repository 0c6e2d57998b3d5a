# Runs rxpackage-resources as two builds in two folders would, with compiler
# flags that name each build's own folder, and checks that the two resource
# tables are byte for byte the same.
#   cmake -DGENERATOR=rxpackage-resources -DWORK_DIR=dir -P CheckReproducible.cmake
foreach(build one two)
  set(dir ${WORK_DIR}/${build}/build-${build})
  file(MAKE_DIRECTORY ${dir})
  execute_process(
    COMMAND ${GENERATOR} --output ${dir}/table.cpp --requires libRegularExpression.so.1
      --module RegularExpressionPackage.so --option Usage=designtime,runtime
      --flags "-O2 -ffile-prefix-map=${dir}=. -I${dir}/include -g"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rxpackage-resources failed in ${dir}")
  endif()
  file(READ ${dir}/table.cpp table_${build})
endforeach()
if(NOT table_one STREQUAL table_two)
  message(FATAL_ERROR "the resource tables of two build folders differ")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "the resource tables of two build folders are the same")
