# The scan record, zantroc-cli --csv and --map, and the Q map's pieces.
add_executable(test_record ${CMAKE_CURRENT_LIST_DIR}/test_record.cpp)
target_link_libraries(test_record PRIVATE zantroc_scan GTest::gtest_main)
gtest_discover_tests(test_record)

add_executable(test_record_cli ${CMAKE_CURRENT_LIST_DIR}/test_record_cli.cpp)
target_link_libraries(test_record_cli PRIVATE zantroc_scan GTest::gtest_main)
target_compile_definitions(test_record_cli PRIVATE ZANTROC_CLI="$<TARGET_FILE:zantroc-cli>"
  $<$<TARGET_EXISTS:zantroc_qmap>:ZANTROC_HAVE_MAP=1>)
add_dependencies(test_record_cli zantroc-cli)
gtest_discover_tests(test_record_cli)

if(TARGET zantroc_qmap)
  add_executable(test_record_map ${CMAKE_CURRENT_LIST_DIR}/test_record_map.cpp)
  target_link_libraries(test_record_map PRIVATE zantroc_qmap GTest::gtest)
  gtest_discover_tests(test_record_map)
endif()
