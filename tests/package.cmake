# The package test loads the built module at run time, so it links the
# shared library (the module's own class library) instead of the static one:
# host and package must share one class registry and palette.
find_package(ZLIB REQUIRED)  # png_decode.h inflates the PNG that rxdesigner writes
set_property(TARGET package_test PROPERTY LINK_LIBRARIES
  RegularExpressionPackages rx_warnings rx_version ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(package_test PRIVATE
  RX_SHARED_LIBRARY_PATH="$<TARGET_FILE:RegularExpressionShared>"
  RX_SHARED_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:RegularExpressionShared>")
if(TARGET RegularExpressionPackage)
  target_compile_definitions(package_test PRIVATE
    RX_PACKAGE_PATH="$<TARGET_FILE:RegularExpressionPackage>")
  add_dependencies(package_test RegularExpressionPackage)
endif()
if(TARGET rxdesigner)
  target_compile_definitions(package_test PRIVATE RX_DESIGNER_PATH="$<TARGET_FILE:rxdesigner>")
  add_dependencies(package_test rxdesigner)
endif()

# Shared objects with a constructor that leaves a mark (constructor_module.cpp):
# one that is no package, one that poses as one without being sealed.
add_library(rx_constructor_module MODULE constructor_module.cpp)
add_library(rx_impostor_module MODULE constructor_module.cpp)
target_compile_definitions(rx_impostor_module PRIVATE RX_IMPOSTOR)
foreach(module rx_constructor_module rx_impostor_module)
  set_target_properties(${module} PROPERTIES PREFIX "")
  target_link_libraries(${module} PRIVATE rx_warnings)
  add_dependencies(package_test ${module})
endforeach()
target_compile_definitions(package_test PRIVATE
  RX_CONSTRUCTOR_MODULE_PATH="$<TARGET_FILE:rx_constructor_module>"
  RX_IMPOSTOR_MODULE_PATH="$<TARGET_FILE:rx_impostor_module>")
# The designer's escaping is tested on its own too.
target_sources(package_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/designer/Escape.cpp)
target_include_directories(package_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/designer)
if(TARGET rxpackage-seal)
  target_compile_definitions(package_test PRIVATE RX_SEAL_PATH="$<TARGET_FILE:rxpackage-seal>")
  add_dependencies(package_test rxpackage-seal)
  add_test(NAME package.reproducible_resources
    COMMAND ${CMAKE_COMMAND} -DGENERATOR=$<TARGET_FILE:rxpackage-resources>
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/reproducible_check
      -P ${PROJECT_SOURCE_DIR}/package/CheckReproducible.cmake)
endif()
