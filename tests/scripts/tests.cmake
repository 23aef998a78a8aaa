# scripts/ensure-packages against stand-ins for the package tools.
add_test(NAME scripts_ensure_packages_test
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ensure_packages_test.sh ${PROJECT_SOURCE_DIR}/scripts/ensure-packages)
