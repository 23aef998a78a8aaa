# Studies through the real smo-batch: every local way of running one (the
# runner with --jobs, --unit one by one, GNU parallel, a kill and resume,
# two runners at once) giving the same study.csv; and a real one-node Slurm
# cluster started by the test itself (skipped where it cannot be root).
add_test(NAME studies_runners
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/study_runners_test.sh $<TARGET_FILE:smo-batch>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_test(NAME studies_slurm
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/slurm_test.sh $<TARGET_FILE:smo-batch>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(studies_slurm PROPERTIES SKIP_RETURN_CODE 77)
# A study of model files' variants through the real smo-batch, against the
# M/M/1/K closed forms, and a changed model file refused.
add_test(NAME studies_variant
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/study_variant_test.sh $<TARGET_FILE:smo-batch>
         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
