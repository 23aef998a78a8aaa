# The end-to-end window test of the real program: Xvfb, xdotool and
# screenshots (see window_test.sh). Skipped where Xvfb is not installed.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(window_probe PRIVATE smo_core)  # the font and CP866
add_test(NAME shell_window_test
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/window_test.sh $<TARGET_FILE:smo> $<TARGET_FILE:window_probe>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(SMO_WINDOW_TEST_ENVIRONMENT "SMO_TEST_OUTPUT=${CMAKE_CURRENT_BINARY_DIR}/output")
if(SMO_SANITIZE)
  # In the sanitizer build the X server has no GLX, and SDL draws without
  # OpenGL: the OpenGL driver is unloaded when the display closes, before
  # LeakSanitizer reports what it kept, so its frames have no library name
  # for leak_suppressions.txt to match.
  list(APPEND SMO_WINDOW_TEST_ENVIRONMENT "SMO_XVFB_ARGUMENTS=-extension GLX")
endif()
set_tests_properties(shell_window_test PROPERTIES
                     SKIP_RETURN_CODE 77
                     ENVIRONMENT "${SMO_WINDOW_TEST_ENVIRONMENT}")

# The real smo with no display at all: one line, status 1, nothing written.
add_test(NAME shell_no_display_test
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/no_display_test.sh $<TARGET_FILE:smo>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
