# The install: `cmake --install` into a scratch prefix, and the desktop
# entry checked by desktop-file-validate (skipped where it is missing).
add_test(NAME packaging_install_test
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
add_test(NAME packaging_desktop_file_test
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/desktop_file_test.sh ${PROJECT_SOURCE_DIR}/packaging/smo.desktop)
set_tests_properties(packaging_desktop_file_test PROPERTIES SKIP_RETURN_CODE 77)
