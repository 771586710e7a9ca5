# The Q map of a scan, drawn with QCustomPlot (Debian: libqcustomplot-dev, its
# Qt 6 build libQCustomPlotQt6 with the CMake package QCustomPlotQt6).
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
find_package(QCustomPlotQt6 REQUIRED)

add_library(zantroc_qmap STATIC
  ${CMAKE_CURRENT_LIST_DIR}/q_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/q_map.h
)
target_include_directories(zantroc_qmap PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zantroc_qmap PUBLIC zantroc_scan Qt6::Widgets Qt6::PrintSupport
  QCustomPlotQt6::QCustomPlotQt6)
