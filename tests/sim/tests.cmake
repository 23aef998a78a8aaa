# The event log as the real programs append to it: several smo-batch runs in
# one folder at once (see parallel_log_test.sh), and a log that cannot grow
# (a limit on file size of 0, as a full disk: smo-batch refuses a device
# such as /dev/full as its log before the sweep), which ends the run with
# the report line and its status 101, and a line on
# stderr naming the program as invoked, the file, the operation and the
# reason.
add_test(NAME sim_parallel_log COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/parallel_log_test.sh $<TARGET_FILE:smo-batch> 8)
add_test(NAME sim_log_on_full_disk
         COMMAND sh -c "rm -rf full-disk && mkdir full-disk && trap '' XFSZ && out=$( (ulimit -f 0; \"$1\" --clock 12:34:56.78 --from 20 --to 20 --out full-disk 2>&1; echo \"status $?\") ); printf '%s\\n' \"$out\""
                 sh $<TARGET_FILE:smo-batch>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(sim_log_on_full_disk PROPERTIES
                     PASS_REGULAR_EXPRESSION "^Runtime error 101 at 0000:0000\\.\nsmo-batch: cannot append to fileout\\.dat: File too large\nstatus 101\n")
