# The application half of the shell: start-up, the document template, the recent files, the
# file commands and the About box; and the `ledra` program.
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)

target_sources(ledra_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AboutDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLineInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileDialogSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LedraApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RecentFileList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingleDocTemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewCommands.cpp
)
target_link_libraries(ledra_shell PUBLIC Qt6::PrintSupport)

add_executable(ledra ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(ledra PRIVATE ledra_shell ledra_res)
install(TARGETS ledra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
