// The study report: its data gathered scenario by scenario, its page and
// its PDF, drawn with the report's own charts and the comparison chart.
#include "batch/studies/study_report.h"

#include <cairo-pdf.h>

#include <cmath>
#include <cstdlib>

#include "batch/export/output_file.h"
#include "batch/report/chart.h"
#include "batch/report/draw.h"
#include "batch/report/report_files.h"
#include "batch/report/html.h"
#include "batch/report/pdf_page.h"
#include "batch/studies/comparison_chart.h"

namespace {

// A canonical value in words: "100, 101, 92", "20 to 30 step 5".
std::string valueWords(int field, const std::string& value) {
  std::string text = value;
  if (field == kStudyModelFile) return value;
  if (field == kStudyRates && value.empty()) return "the model file's own";
  // A range arrives as "from,to,step". For "20,30,5" the commas are at 2 and 5, so the pieces are
  // "20", the two characters from 3, and "5", giving "20 to 30 step 5". The text must hold both
  // commas, since the cuts are made without checking for them.
  if (field == kStudyRates) {
    const std::size_t a = text.find(','), b = text.find(',', a + 1);
    return text.substr(0, a) + " to " + text.substr(a + 1, b - a - 1) + " step " + text.substr(b + 1);
  }
  // Each comma grows into two characters, so the search resumes two places on, past the space just
  // written. In "100,101,92" the first comma is at 3 and the next search starts at 5. A model
  // file's name has already been returned above, so a comma in it stays as it is.
  for (std::size_t at = text.find(','); at != std::string::npos; at = text.find(',', at + 2)) text.replace(at, 1, ", ");
  return text;
}

std::string parameterWords(const Scenario& scenario) {
  std::string text;
  for (int field = 0; field < kStudyFieldCount; ++field) {
    // An empty value is passed over together with its separator, so the text never shows a field
    // name with nothing after it.
    if (scenario.value[field].empty()) continue;
    if (!text.empty()) text += "; ";
    text += std::string(studyFieldName(field)) + " " + valueWords(field, scenario.value[field]);
  }
  return text;
}

// The comparison chart of one varied parameter.
ComparisonChart comparisonOf(const VariedParameter& varied, bool waiting) {
  ComparisonChart chart;
  const std::string name = studyFieldName(varied.field);
  chart.title = (waiting ? "M by " : "P by ") + name;
  chart.axis = waiting ? "M, mean over the sources" : "P, mean over the sources";
  for (std::size_t v = 0; v < varied.values.size(); ++v) {
    ComparisonLine line;
    line.label = name + " " + valueWords(varied.field, varied.values[v]);
    // The map is walked in ascending order of device rate, so a line's points run from left to
    // right whatever order the scenarios were added in.
    for (const auto& [rate, sums] : varied.byValue[v]) {
      const MeanSums& s = waiting ? sums.second : sums.first;
      // Every entry counted weighs the same, however many replications stand behind it: source
      // means 0.2, 0.4 and 0.6 at one rate give 1.2 / 3 = 0.4. NAN stands for a rate without
      // entries and avoids a division by zero.
      line.points.push_back({rate, s.count > 0 ? s.sum / static_cast<double>(s.count) : NAN});
    }
    chart.lines.push_back(line);
  }
  return chart;
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", sans-serif; color: #222; margin: 0 auto; padding: 0.8em; max-width: 62em; line-height: 1.4; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; border-bottom: 1px solid #ccc; margin-top: 1.4em; } h3 { font-size: 1em; }
table.facts th { text-align: left; font-weight: normal; color: #555; padding-right: 1em; }
svg.chart { display: block; width: 100%; height: auto; max-width: 60em; }
figure { margin: 0.6em 0; } figcaption, .notes { font-size: 0.9em; color: #555; }
@media print { @page { size: A4; margin: 14mm; } figure { break-inside: avoid; } }
)";

// A line of the PDF, wrapped across the page, its lines 1.4 × size apart.
void line(PdfPage& page, const std::string& text, double size, bool bold, unsigned colour) {
  paragraph(page, text, size, colour, kPdfMargin, kPdfContentWidth, bold, 1.4);
}

}  // namespace

// Has to run before any scenario is added. It clears what the report held and lays out one slot
// per value of each varied field, and addToComparisons only fills slots that exist.
void beginStudyReport(const Study& study, StudyReport& report) {
  report = StudyReport{};
  report.name = study.name;
  report.facts = {
      {"Study file", study.path},
      {"Scenarios", std::to_string(scenarioCount(study))},
      {"Replications", std::to_string(study.replications) + " of each scenario"},
      {"Units", std::to_string(unitCount(study))},
      {"Study seed", study.seedText},
  };
  for (int field = 0; field < kStudyFieldCount; ++field) {
    // A field with a single value has nothing to compare, so it gets neither a fact line nor
    // charts.
    if (study.values[field].size() < 2) continue;
    std::string values;
    // The bar separates values because a value can hold commas itself: two source lists read "100,
    // 101, 92 | 50, 50, 50".
    for (const std::string& v : study.values[field]) values += (values.empty() ? "" : " | ") + valueWords(field, v);
    report.facts.emplace_back(std::string("Varied: ") + studyFieldName(field), values);
    VariedParameter varied{field, study.values[field], {}};
    // byValue runs parallel to values: index v means the same value in both. The later code
    // indexes it without a check, so the two must keep equal lengths.
    varied.byValue.resize(varied.values.size());
    report.varied.push_back(varied);
  }
}

namespace {

// Adds one source's P and M at one device rate to the comparison of every
// varied parameter, under the scenario's value of it.
void addToComparisons(const Scenario& scenario, double rate, double P, double M, StudyReport& report) {
  for (VariedParameter& varied : report.varied) {
    const std::string& value = scenario.value[varied.field];
    for (std::size_t v = 0; v < varied.values.size(); ++v) {
      // Values are matched as exact texts, which works because the scenario and the study hold the
      // same canonical form. A scenario whose text equals none of the values adds nothing to this
      // parameter's charts.
      if (varied.values[v] != value) continue;
      // The first use of a rate creates a pair of zero sums. The key is the double itself, so
      // scenarios share a point only when their rates are exactly equal; 0.1 + 0.2 and 0.3 would
      // make two points.
      auto& sums = varied.byValue[v][rate];
      sums.first.sum += P;
      ++sums.first.count;
      sums.second.sum += M;
      ++sums.second.count;
    }
  }
}

// A new section for the scenario, or none past the sections' limit.
ScenarioSection* newSection(const Scenario& scenario, StudyReport& report) {
  // With 50 sections in place, the next scenario is only counted, and the null result tells the
  // caller to stop there.
  if (static_cast<int>(report.sections.size()) >= kReportSections) {
    ++report.sectionsLeftOut;
    return nullptr;
  }
  // The section lives inside the vector, which may move its elements when it grows. The pointer
  // returned is therefore good only until the next section is added, and callers must not keep it.
  ScenarioSection& section = report.sections.emplace_back();
  section.heading = "Scenario " + std::to_string(scenario.number) + " · " + scenario.id;
  section.parameters = parameterWords(scenario);
  section.data.title = section.heading;
  return &section;
}

std::string barMeaning(int replications) {
  return replications > 1 ? "the 95% confidence interval of the mean over " + std::to_string(replications) +
                                " replications"
                          : "P × relErrP, the precision its one realization ended with";
}

}  // namespace

void addScenarioToReport(const Scenario& scenario, const ReplicationSummary& summary,
                         const std::vector<std::vector<std::string>>& exact, StudyReport& report) {
  // The comparisons are fed before a section is asked for, so a scenario past the sections' limit
  // still counts in the charts. Steps and sources are numbered from 1 in this summary.
  for (int i = 1; i <= summary.count; ++i) {
    for (int k = 1; k <= 3; ++k) {
      // A source without a single sample is left out, since its mean would count as a real value
      // in the average. The count of P decides for M as well.
      if (summary.step[i].P[k].count == 0) continue;
      addToComparisons(scenario, summary.step[i].rate.value(), summary.step[i].P[k].mean, summary.step[i].M[k].mean,
                       report);
    }
  }
  ScenarioSection* section = newSection(scenario, report);
  if (section == nullptr) return;
  ReportData& data = section->data;
  const int n = summary.replications;
  data.barMeaning = barMeaning(n);
  for (int i = 1; i <= summary.count; ++i) {
    const SummaryStep& s = summary.step[i];
    ReportRow row;
    row.rate = s.rate.value();
    row.replications = n;
    row.capped = s.capped;
    for (int k = 1; k <= 3; ++k) {
      // The exact rows start at 0 while the steps start at 1, hence the i - 1 below. The table may
      // be empty or shorter than the summary, and those rows then get no exact values.
      if (static_cast<std::size_t>(i) <= exact.size()) {
        row.P[k].exact = std::strtod(exact[i - 1][k - 1].c_str(), nullptr);
        // Columns 0 to 2 hold P and 3 to 5 hold M, so source 2 reads columns 1 and 4.
        row.M[k].exact = std::strtod(exact[i - 1][k + 2].c_str(), nullptr);
      }
      // This check comes after the exact values are set, so a source that gathered no samples
      // still shows its exact ones.
      if (s.P[k].count == 0) continue;
      row.P[k].value = s.P[k].mean;
      row.M[k].value = s.M[k].mean;
      // With one replication there is no spread to measure, so the half width comes from the
      // relative error: 0.1 at a mean of 0.4 gives 0.04. M has no such figure here, and NAN marks
      // its bar as absent.
      row.P[k].halfWidth = n > 1 ? halfWidth95(s.P[k]) : s.firstRelErrP[k] * s.P[k].mean;
      row.M[k].halfWidth = n > 1 ? halfWidth95(s.M[k]) : NAN;
    }
    data.rows.push_back(row);
  }
}

void addVariantScenarioToReport(const Scenario& scenario, const VariantSummary& summary,
                                const std::vector<std::vector<std::string>>& exact, bool displacing,
                                StudyReport& report) {
  const int n = summary.sources;
  for (const VariantSummaryStep& s : summary.steps) {
    // This summary numbers its sources from 0, unlike the report's rows, which start at 1. As
    // above, the comparisons come before the section limit can end the work.
    for (int k = 0; k < n; ++k) addToComparisons(scenario, s.rate, s.P[k].mean, s.M[k].mean, report);
  }
  ScenarioSection* section = newSection(scenario, report);
  if (section == nullptr) return;
  ReportData& data = section->data;
  data.sources = n;
  data.displacing = displacing;
  // One realization gives no interval of its own here: results.csv keeps
  // only the relative errors, so its bars are left out.
  data.barMeaning = summary.replications > 1 ? barMeaning(summary.replications)
                                             : "none: one replication (more replications give the intervals)";
  for (std::size_t i = 0; i < summary.steps.size(); ++i) {
    const VariantSummaryStep& s = summary.steps[i];
    ReportRow row;
    row.rate = s.rate;
    row.replications = summary.replications;
    row.capped = s.capped;
    const auto fill = [&](ReportValue& value, const RunningMean& mean, int exactColumn) {
      value.value = mean.mean;
      value.halfWidth = summary.replications > 1 ? halfWidth95(mean) : NAN;
      if (i < exact.size()) value.exact = std::strtod(exact[i][exactColumn].c_str(), nullptr);
    };
    // The exact columns come in blocks of n. With two sources P takes 0 and 1, M takes 2 and 3, T
    // takes 4 and 5, and U the single column 6, which is 3 * n.
    for (int k = 1; k <= n; ++k) {
      fill(row.P[k], s.P[k - 1], k - 1);
      fill(row.M[k], s.M[k - 1], n + k - 1);
      fill(row.T[k], s.T[k - 1], 2 * n + k - 1);
    }
    fill(row.U, s.U, 3 * n);
    data.rows.push_back(row);
  }
}

void formatStudyReportHtml(const StudyReport& report, std::string& html) {
  const std::string title = "Study " + report.name;
  html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n<title>" +
         escapeMarkup(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" +
         escapeMarkup(title) + "</h1>\n<table class=\"facts\">\n";
  for (const auto& [label, value] : report.facts) {
    html += "<tr><th scope=\"row\">" + escapeMarkup(label) + "</th><td>" + escapeMarkup(value) + "</td></tr>\n";
  }
  html += "</table>\n";
  if (!report.varied.empty()) html += "<h2>Comparisons</h2>\n";
  // One counter runs through both groups of charts, so no two get the same prefix: with one varied
  // parameter the comparisons take c1- and c2-, and the first scenario s3- and s4-.
  int chartNumber = 0;
  for (const VariedParameter& varied : report.varied) {
    for (const bool waiting : {false, true}) {
      const ComparisonChart chart = comparisonOf(varied, waiting);
      std::string svg;
      renderComparisonSvg(chart, svg);
      const std::string caption = chart.title + ": per value, the mean over the sources and over every scenario "
                                                "with that value, against the device rate.";
      html += "<figure>\n" + inlineSvg(svg, "c" + std::to_string(++chartNumber) + "-", caption) +
              "\n<figcaption>" + escapeMarkup(caption) + "</figcaption>\n</figure>\n";
    }
  }
  html += "<h2>Scenarios</h2>\n";
  for (const ScenarioSection& section : report.sections) {
    html += "<section>\n<h3>" + escapeMarkup(section.heading) + "</h3>\n<p>" + escapeMarkup(section.parameters) +
            "</p>\n";
    for (const ReportQuantity quantity : {ReportQuantity::P, ReportQuantity::M}) {
      std::string svg;
      renderChartSvg(section.data, quantity, svg);
      const std::string caption = std::string(quantity == ReportQuantity::P ? "P" : "M") +
                                  " of each source against the device rate; bars: " + section.data.barMeaning + ".";
      html += "<figure>\n" + inlineSvg(svg, "s" + std::to_string(++chartNumber) + "-", caption) +
              "\n<figcaption>" + escapeMarkup(caption) + "</figcaption>\n</figure>\n";
    }
    html += "</section>\n";
  }
  if (report.sectionsLeftOut > 0) {
    html += "<p class=\"notes\">" + std::to_string(report.sectionsLeftOut) +
            " more scenarios are not shown here; study.csv holds them all.</p>\n";
  }
  html += "</body>\n</html>\n";
}

void renderStudyReportPdf(const StudyReport& report, std::string& pdf) {
  // The sink appends to this string, so anything left in it would end up in front of the document.
  pdf.clear();
  // Streamed through the report's sink: no exception crosses cairo, and a
  // document cut by memory running out is thrown as std::bad_alloc.
  CairoSink sink{&pdf, false};
  CairoDocument document(cairo_pdf_surface_create_for_stream(appendToSink, &sink, kPdfPageWidth, kPdfPageHeight));
  PdfPage page{document.cr, kPdfMargin};
  line(page, "Study " + report.name, 16, true, 0x222222);
  page.y += 6;
  for (const auto& [label, value] : report.facts) line(page, label + ": " + value, 10, false, 0x444444);
  for (const VariedParameter& varied : report.varied) {
    for (const bool waiting : {false, true}) {
      const ComparisonChart chart = comparisonOf(varied, waiting);
      chartBlock(page, [&](cairo_t* cr) { drawComparisonChart(cr, chart); });
    }
  }
  for (const ScenarioSection& section : report.sections) {
    // Ends the page in progress and starts a fresh one, the first time closing the page with the
    // facts and comparisons. Cairo knows nothing of page.y, so it must be set back to the top
    // margin by hand.
    cairo_show_page(page.cr);
    page.y = kPdfMargin;
    line(page, section.heading, 13, true, 0x222222);
    line(page, section.parameters, 10, false, 0x444444);
    page.y += 4;
    for (const ReportQuantity quantity : {ReportQuantity::P, ReportQuantity::M}) {
      chartBlock(page, [&](cairo_t* cr) { drawReportChart(cr, section.data, quantity); });
    }
  }
  if (report.sectionsLeftOut > 0) {
    line(page, std::to_string(report.sectionsLeftOut) + " more scenarios are not shown; study.csv holds them all.",
         10, false, 0x444444);
  }
  // Cairo writes the closing parts of a PDF when its surface is finished, so the string is not a
  // whole document before this call.
  document.finish(sink);
}

bool writeStudyReport(const StudyReport& report, std::string& problem) {
  // The page goes first, and if it fails the PDF is not attempted, so the problem reported is that
  // of the first failure. A page already written stays when the PDF fails.
  return writeMadeFile(kReportNames[0], [&](std::string& html) { formatStudyReportHtml(report, html); }, problem) &&
         writeMadeFile(kReportNames[1], [&](std::string& pdf) { renderStudyReportPdf(report, pdf); }, problem);
}
