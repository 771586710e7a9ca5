add_library(zantroc_console STATIC ${CMAKE_CURRENT_LIST_DIR}/console_writer.cpp)
target_link_libraries(zantroc_console PUBLIC zantroc_model)
