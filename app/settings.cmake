# The run settings: plain C++, no Qt.
add_library(zantroc_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/run_settings.cpp)
target_link_libraries(zantroc_settings PUBLIC zantroc_model)
