# The designer page tests run the built rxdesigner serve as a process:
# designer_page_guard over HTTP to 127.0.0.1 (Python's http.client), and
# designer_page_browser in headless Chromium through Selenium; the latter
# is skipped (exit 77) when Chromium, its driver or Selenium is missing, and
# keeps its screenshots in designer_page_screenshots/ of the build folder.
if(NOT TARGET rxdesigner OR NOT TARGET RegularExpressionPackage OR NOT TARGET rxsearch)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "designer page tests: no Python 3, not run")
  return()
endif()
set(rx_designer_page_args
  --designer $<TARGET_FILE:rxdesigner>
  --package $<TARGET_FILE:RegularExpressionPackage>
  --rxsearch $<TARGET_FILE:rxsearch>)
add_test(NAME designer_page_guard
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/designer_page/guard_test.py
          ${rx_designer_page_args})
# Selenium comes from the system's package (python3-selenium): the system's Python runs it.
find_program(rx_system_python3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT rx_system_python3)
  set(rx_system_python3 ${Python3_EXECUTABLE})
endif()
add_test(NAME designer_page_browser
  COMMAND ${rx_system_python3} ${CMAKE_CURRENT_SOURCE_DIR}/designer_page/browser_test.py
          ${rx_designer_page_args} --artefacts ${CMAKE_BINARY_DIR}/designer_page_screenshots)
set_tests_properties(designer_page_guard designer_page_browser PROPERTIES TIMEOUT 300)
set_tests_properties(designer_page_browser PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL ON)
