# The report files of smo-batch --report checked with real tools: XML
# parsing of the page, pdftoppm for the PDF, headless chromium for the page.
# Each check skips (77) where its tool is missing.
add_executable(report_png_probe ${CMAKE_CURRENT_LIST_DIR}/report_png_probe.cpp)
target_link_libraries(report_png_probe PRIVATE PkgConfig::CAIRO)

set(report_script ${CMAKE_CURRENT_LIST_DIR}/report_files_test.sh)
set(report_dir ${CMAKE_CURRENT_BINARY_DIR}/batch-report)
add_test(NAME batch_report_make COMMAND bash ${report_script} make $<TARGET_FILE:smo-batch> ${report_dir})
set_tests_properties(batch_report_make PROPERTIES FIXTURES_SETUP batch_report)
add_test(NAME batch_report_xml COMMAND bash ${report_script} xml ${report_dir})
add_test(NAME batch_report_pdf COMMAND bash ${report_script} pdf $<TARGET_FILE:report_png_probe> ${report_dir})
add_test(NAME batch_report_figures COMMAND bash ${report_script} figures $<TARGET_FILE:report_png_probe> ${report_dir})
add_test(NAME batch_report_browser COMMAND bash ${report_script} browser $<TARGET_FILE:report_png_probe> ${report_dir})
set_tests_properties(batch_report_xml batch_report_pdf batch_report_figures batch_report_browser PROPERTIES
                     FIXTURES_REQUIRED batch_report SKIP_RETURN_CODE 77)
