add_executable(test_model
  ${CMAKE_CURRENT_LIST_DIR}/test_numerics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_physics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_solver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_interleaved.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_points_together.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_points.cpp
)
target_link_libraries(test_model PRIVATE zantroc_model GTest::gtest_main)
target_compile_definitions(test_model PRIVATE ZANTROC_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
gtest_discover_tests(test_model)
