# Run settings, the Calculation scan and report, and zantroc-cli.
add_executable(test_run_settings ${CMAKE_CURRENT_LIST_DIR}/test_run_settings.cpp)
target_link_libraries(test_run_settings PRIVATE zantroc_settings GTest::gtest_main)
gtest_discover_tests(test_run_settings)

add_executable(test_scan ${CMAKE_CURRENT_LIST_DIR}/test_scan.cpp)
target_link_libraries(test_scan PRIVATE zantroc_scan GTest::gtest_main)
gtest_discover_tests(test_scan)

# The command-line tests run the real program.
foreach(t test_cli test_cli_default)
  add_executable(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
  target_link_libraries(${t} PRIVATE zantroc_console GTest::gtest_main)
  target_compile_definitions(${t} PRIVATE
    ZANTROC_CLI="$<TARGET_FILE:zantroc-cli>"
    ZANTROC_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
  add_dependencies(${t} zantroc-cli)
  gtest_discover_tests(${t})
endforeach()

add_executable(test_parallel_scan ${CMAKE_CURRENT_LIST_DIR}/test_parallel_scan.cpp)
target_link_libraries(test_parallel_scan PRIVATE zantroc_scan GTest::gtest_main)
gtest_discover_tests(test_parallel_scan)
