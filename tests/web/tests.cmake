# The program in a real browser (see web_test.mjs): the web build
# (scripts/build-web) driven in Debian's headless chromium, against the
# frames and files of the desktop program (web_reference) and smo-batch.
# Skipped where chromium cannot run.
add_executable(web_reference ${CMAKE_CURRENT_LIST_DIR}/web_reference.cpp)
target_link_libraries(web_reference PRIVATE smo_core)
add_test(NAME web_browser_test
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/web_test.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:web_reference>
                 $<TARGET_FILE:smo-batch>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(web_browser_test PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL ON)
