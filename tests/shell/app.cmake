# Tests of the application half of the shell. The GUI ones run on the offscreen platform with
# their settings in a temporary folder; test_shell_app_cmdline runs the real `ledra` program.
set(LEDRA_APP_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(ledra_app_test_support STATIC ${LEDRA_APP_TEST_DIR}/test_app_support.cpp)
target_include_directories(ledra_app_test_support PUBLIC ${LEDRA_APP_TEST_DIR})
target_link_libraries(ledra_app_test_support PUBLIC ledra_shell ledra_res Qt6::Test)

foreach(name cmdline files list navigate problems recent startup totals)
  add_executable(test_shell_app_${name} ${LEDRA_APP_TEST_DIR}/test_app_${name}.cpp)
  target_link_libraries(test_shell_app_${name} PRIVATE ledra_app_test_support)
  add_test(NAME test_shell_app_${name} COMMAND test_shell_app_${name})
  set_tests_properties(test_shell_app_${name} PROPERTIES ENVIRONMENT "${LEDRA_GUI_TEST_ENV}")
endforeach()
target_compile_definitions(test_shell_app_totals
                           PRIVATE LEDRA_SAMPLE_LOG="${PROJECT_SOURCE_DIR}/samples/shop.log")
add_dependencies(test_shell_app_cmdline ledra)
target_compile_definitions(test_shell_app_cmdline PRIVATE LEDRA_EXE="$<TARGET_FILE:ledra>")
target_compile_definitions(test_shell_app_problems PRIVATE
  LEDRA_CLI_CASES="${PROJECT_SOURCE_DIR}/tests/cli/cases" LEDRA_SAMPLES="${PROJECT_SOURCE_DIR}/samples")
