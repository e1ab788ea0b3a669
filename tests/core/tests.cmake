# The portable core's tests, built natively (tests/native) and for Windows (tests/windows,
# in win_tests): one list for both. A new test file is added here.
set(core_test_sources
  ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/interpreter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/product_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
