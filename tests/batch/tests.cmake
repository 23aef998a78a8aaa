# The smo-batch executable itself: its help and version, a short sweep to exit
# status 0, and a refused sweep. What it computes is tested by the tests beside
# this file.
add_test(NAME batch_help COMMAND smo-batch --help)
set_tests_properties(batch_help PROPERTIES PASS_REGULAR_EXPRESSION "Usage: smo-batch \\[OPTIONS\\]")
add_test(NAME batch_short_sweep
         COMMAND smo-batch --clock 12:34:56.78 --from 20 --to 21 --out batch-short-sweep
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_test(NAME batch_refused_sweep COMMAND smo-batch --step 0.5 --out batch-refused-sweep
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(batch_refused_sweep PROPERTIES WILL_FAIL TRUE)
add_test(NAME batch_version COMMAND smo-batch --version)
set_tests_properties(batch_version PROPERTIES PASS_REGULAR_EXPRESSION "^smo-batch [0-9]+\\.[0-9]+\\.[0-9]+\n$")
include(${CMAKE_CURRENT_LIST_DIR}/report/report_tests.cmake)
# Replications in child processes of the executable itself, to exit status 0
# with its closing line.
add_test(NAME batch_replications
         COMMAND smo-batch --clock 12:34:56.78 --from 20 --to 21 --replications 3 --jobs 2
                 --out batch-replications
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(batch_replications PROPERTIES
                     PASS_REGULAR_EXPRESSION "3 replications \\(0 failed\\), 2 at a time")
# SIGINT keeps what finished: a sweep and replications interrupted midway.
add_test(NAME batch_interrupt COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/interrupt_test.sh $<TARGET_FILE:smo-batch>
                                      ${CMAKE_CURRENT_BINARY_DIR}/batch-interrupt)
include(${CMAKE_CURRENT_LIST_DIR}/reliability_tests.cmake)
