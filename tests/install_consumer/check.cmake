# Script run by the install tests: installs the build into WORK_DIR/prefix,
# then builds and runs the consumer in SOURCE_DIR against it.
#   MODE=find_package  configure the consumer's CMake project (find_package)
#   MODE=pkg_config    compile main.cpp with `pkg-config --cflags --libs`
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
if(EXISTS ${prefix}/include/RegularExpression/engine)
  message(FATAL_ERROR "the engine's internal headers were installed")
endif()

function(run exe)
  execute_process(COMMAND ${exe} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "${exe} gave ${rc}")
  endif()
endfunction()

if(MODE STREQUAL "find_package")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
                          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_BUILD_TYPE=Release
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(rc)
    message(FATAL_ERROR "configuring the consumer failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "building the consumer failed:\n${out}")
  endif()
  run(${WORK_DIR}/build/consumer)
  run(${WORK_DIR}/build/consumer_shared)
elseif(MODE STREQUAL "pkg_config")
  # Only the installed .pc file: nothing of the system's pkg-config path.
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs RegularExpression RESULT_VARIABLE rc
                  OUTPUT_VARIABLE flags ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(rc)
    message(FATAL_ERROR "pkg-config does not know the installed RegularExpression: ${errors}")
  endif()
  string(FIND "${flags}" "-I${prefix}/" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "pkg-config flags point outside the prefix: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # pkg-config cannot carry a minimum standard; a consumer names its own.
  execute_process(COMMAND ${CXX} -std=c++20 ${SOURCE_DIR}/main.cpp ${flags}
                          -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/consumer
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc)
    message(FATAL_ERROR "compiling the consumer with ${flags} failed:\n${out}")
  endif()
  run(${WORK_DIR}/consumer)
else()
  message(FATAL_ERROR "MODE must be find_package or pkg_config, not '${MODE}'")
endif()
