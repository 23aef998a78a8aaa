# scripts/ensure-packages against stand-ins for the package tools.
add_test(NAME scripts_ensure_packages_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ensure_packages_test.sh ${PROJECT_SOURCE_DIR}/scripts/ensure-packages)

# The README's quick start, taken from README.md and run exactly as written.
add_test(NAME scripts_readme_quick_start_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/readme_quick_start_test.sh ${PROJECT_SOURCE_DIR}/README.md
                 $<TARGET_FILE:smo-batch>)

# Every package the scripts install has its row in the README's Dependencies table.
add_test(NAME scripts_readme_dependencies_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/readme_dependencies_test.sh ${PROJECT_SOURCE_DIR})
