# Installs the build into a scratch prefix, then builds and runs a consumer
# outside the tree against it: once through find_package, once through
# pkg-config.  (Not in the sanitizer build: the consumers are built without
# the sanitizers.)
if(RX_SANITIZE)
  return()
endif()
add_test(NAME install.find_package_consumer
  COMMAND ${CMAKE_COMMAND}
    -DMODE=find_package
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install_consumer
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_check
    -DCXX=${CMAKE_CXX_COMPILER}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install_consumer/check.cmake)
set_tests_properties(install.find_package_consumer PROPERTIES TIMEOUT 300)

find_program(RX_PKG_CONFIG NAMES pkg-config pkgconf)
if(RX_PKG_CONFIG)
  add_test(NAME install.pkg_config_consumer
    COMMAND ${CMAKE_COMMAND}
      -DMODE=pkg_config
      -DBUILD_DIR=${PROJECT_BINARY_DIR}
      -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install_consumer
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_check_pkg_config
      -DCXX=${CMAKE_CXX_COMPILER}
      -DPKG_CONFIG=${RX_PKG_CONFIG}
      -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
      -P ${CMAKE_CURRENT_SOURCE_DIR}/install_consumer/check.cmake)
  set_tests_properties(install.pkg_config_consumer PROPERTIES TIMEOUT 300)
else()
  message(STATUS "pkg-config not found: the pkg-config install test is left out")
endif()
