# png_test compiles rxdesigner's PNG encoder into the test itself and decodes
# what it writes with zlib.  The bitmaps come with the package library, over
# the shared library, as in rxdesigner.
if(NOT TARGET png_test)
  return()
endif()
find_package(ZLIB REQUIRED)
target_sources(png_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/designer/Png.cpp)
target_include_directories(png_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/designer)
set_property(TARGET png_test PROPERTY LINK_LIBRARIES
  RegularExpressionPackages rx_warnings ZLIB::ZLIB GTest::gtest GTest::gtest_main)
