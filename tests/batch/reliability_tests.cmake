# smo-batch under faults a tester provokes (reliability_test.sh): one test
# per case, each with its own folder; a case that cannot be set up here skips.
foreach(case names memory lock specials fork rerun signals overflow messages)
  add_test(NAME batch_reliability_${case}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/reliability_test.sh ${case} $<TARGET_FILE:smo-batch>
                   ${CMAKE_CURRENT_BINARY_DIR}/reliability-${case})
  set_tests_properties(batch_reliability_${case} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
