# The console text writer. write(2) is wrapped in the test program so that the
# tests can see each system write and make one fail, be interrupted or be short.
add_executable(test_console_writer ${CMAKE_CURRENT_LIST_DIR}/test_console_writer.cpp)
target_link_libraries(test_console_writer PRIVATE zantroc_console GTest::gtest_main)
target_link_options(test_console_writer PRIVATE -Wl,--wrap=write)
gtest_discover_tests(test_console_writer)
