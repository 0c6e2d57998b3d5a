# Installs the build into a scratch prefix, then builds and runs a project
# outside the tree that finds the library with find_package.  (Not in the
# sanitizer build: the outside project is built without the sanitizers.)
if(RX_SANITIZE)
  return()
endif()
add_test(NAME install.find_package_consumer
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install_consumer
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_check
    -DCXX=${CMAKE_CXX_COMPILER}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install_consumer/check.cmake)
set_tests_properties(install.find_package_consumer PROPERTIES TIMEOUT 300)
