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
