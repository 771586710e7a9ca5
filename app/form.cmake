# The dialog program: its window toolkit on Qt 6 Widgets, the main form and the
# program.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
include(GNUInstallDirs)

# The toolkit alone, on Qt only.
add_library(zantroc_toolkit STATIC
  ${CMAKE_CURRENT_LIST_DIR}/toolkit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolkit.h
)
set_target_properties(zantroc_toolkit PROPERTIES AUTOMOC ON)
target_include_directories(zantroc_toolkit PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zantroc_toolkit PUBLIC Qt6::Widgets)

# The main form and its handlers, with the window of the Q map (app/map.cmake).
add_library(zantroc_form STATIC
  ${CMAKE_CURRENT_LIST_DIR}/form1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1.h
)
set_target_properties(zantroc_form PROPERTIES AUTOMOC ON)
target_link_libraries(zantroc_form PUBLIC zantroc_toolkit zantroc_qmap zantroc_scan zantroc_settings zantroc_console
  zantroc_model Threads::Threads)

add_executable(zantroc ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
set_target_properties(zantroc PROPERTIES AUTOMOC ON)
target_link_libraries(zantroc PRIVATE zantroc_form)

install(TARGETS zantroc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zantroc.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
