// The report page. It is written as well-formed XML as well as HTML, so a
// plain XML parser can check it; the charts are the same SVG documents the
// chart routine makes, taken in with their ids kept apart.
#include "batch/report/html.h"

#include <vector>

#include "batch/report/chart.h"
#include "batch/report/table.h"

namespace {

// Builds the whole report page as one string: heading, facts, two charts with captions, the
// results table and its notes. formatReportHtml runs the sequence; each chart is rendered to an
// SVG document, which inlineSvg turns into an element of the page, and the legend entries of the
// same chart decide what its caption explains. The results take one of two table shapes, both
// filled through appendCellText. Text from the report data goes through escapeMarkup on its way
// in.
constexpr const char* kStyle = R"(
:root { color: #222; background: #fff; }
body { font-family: "DejaVu Sans", sans-serif; margin: 0 auto; padding: 0.8em; max-width: 62em; line-height: 1.4; overflow-wrap: break-word; }
h1 { font-size: 1.4em; margin: 0.3em 0; }
h2 { font-size: 1.15em; margin: 1.2em 0 0.4em; border-bottom: 1px solid #ccc; }
.model { margin: 0; color: #555; }
table.facts { border-collapse: collapse; }
table.facts th { text-align: left; font-weight: normal; color: #555; padding: 0.1em 1em 0.1em 0; vertical-align: top; }
table.facts td { padding: 0.1em 0; overflow-wrap: anywhere; }
figure { margin: 0.8em 0; }
svg.chart { display: block; width: 100%; height: auto; max-width: 60em; }
figcaption { font-size: 0.9em; color: #555; }
.scroll { overflow-x: auto; }
table.results { border-collapse: collapse; font-size: 0.9em; font-variant-numeric: tabular-nums; }
table.results th, table.results td { border: 1px solid #ccc; padding: 0.25em 0.5em; text-align: right; vertical-align: top; white-space: nowrap; }
table.results thead th { background: #f2f2f2; }
table.results span { display: block; }
table.results .bar { color: #555; }
table.results .exact { color: #0b5394; }
.notes { font-size: 0.9em; color: #444; }
@media (max-width: 40em) {
  body { padding: 0.4em; }
  table.facts, table.facts tbody, table.facts tr, table.facts th, table.facts td { display: block; }
  table.facts th { padding-top: 0.3em; }
  table.results { font-size: 0.8em; }
  table.results th, table.results td { padding: 0.2em 0.3em; }
}
@media print {
  @page { size: A4; margin: 14mm; }
  body { max-width: none; padding: 0; font-size: 10pt; }
  .scroll { overflow: visible; }
  figure, tr { break-inside: avoid; page-break-inside: avoid; }
  h2 { break-after: avoid; page-break-after: avoid; }
}
)";

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Here `to` may contain `from` (id=" becomes
  // id="chartP-), and searching from `at` again would find the same place for ever.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Removes the attribute `name="..."` from the tag that starts at `tagStart`.
void removeAttribute(std::string& text, std::size_t tagStart, const std::string& name) {
  const std::size_t tagEnd = text.find('>', tagStart);
  // The leading space and the =" keep the match to the whole name: "width" does not hit
  // stroke-width, nor "xmlns" xmlns:xlink. A match behind the tag's end belongs to another element
  // and is left alone.
  const std::size_t at = text.find(" " + name + "=\"", tagStart);
  if (at == std::string::npos || at > tagEnd) return;
  // The 3 counts the space, the equals sign and the opening quote, so the search starts at the
  // value's first character: for width, 8 past `at`. The erased range includes the space and the
  // closing quote.
  const std::size_t close = text.find('"', at + name.size() + 3);
  text.erase(at, close + 1 - at);
}

// Each part is a span of its own, which the style sheet shows as a block, so value, bar and exact
// value stand on separate lines of the cell. It writes no td, so that the U cell can bring its own
// with a rowspan.
void appendCellText(std::string& html, const ReportValue& value, bool simulated) {
  ReportCell cell;
  formatReportCell(value, simulated, cell);
  html += "<span>" + escapeMarkup(cell.value) + "</span>";
  if (!cell.bar.empty()) html += "<span class=\"bar\">" + escapeMarkup(cell.bar) + "</span>";
  if (!cell.exact.empty()) html += "<span class=\"exact\">" + escapeMarkup(cell.exact) + "</span>";
}

void appendCell(std::string& html, const ReportValue& value, bool simulated) {
  html += "<td>";
  appendCellText(html, value, simulated);
  html += "</td>";
}

// The table of a row per rate and source: the rate (and U and the capped
// count) once for its rows, a body of rows per rate.
void appendBySourceRows(std::string& html, const ReportData& data, bool capped) {
  // The caller has already opened the header row and written its rate column; this function adds
  // the rest and closes the head. The cells below must keep the order of these columns, with
  // Capped last.
  const std::vector<const char*> columns = bySourceColumns(data);
  html += "<th scope=\"col\">Source</th>";
  for (const char* name : columns) html += std::string("<th scope=\"col\">") + name + "</th>";
  if (capped) html += "<th scope=\"col\">Capped</th>";
  html += "</tr></thead>\n";
  const std::string span = "rowspan=\"" + std::to_string(data.sources) + "\"";
  for (const ReportRow& row : data.rows) {
    html += "<tbody>\n";
    for (int k = 1; k <= data.sources; ++k) {
      html += "<tr>";
      // Cells shared by a rate are written with its first source only. With three sources the rate
      // spans 3 rows, and rows 2 and 3 begin at the source number; writing it again there would
      // push their cells one column to the right.
      if (k == 1) html += "<th scope=\"rowgroup\" " + span + ">" + escapeMarkup(formatRate(row.rate)) + "</th>";
      html += "<td>" + std::to_string(k) + "</td>";
      appendCell(html, row.P[k], data.simulated);
      appendCell(html, row.M[k], data.simulated);
      if (data.timeAndUse) {
        appendCell(html, row.T[k], data.simulated);
        if (k == 1) {
          html += "<td " + span + ">";
          appendCellText(html, row.U, data.simulated);
          html += "</td>";
        }
      }
      if (capped && k == 1) html += "<td " + span + ">" + escapeMarkup(formatCapped(row)) + "</td>";
      html += "</tr>\n";
    }
    html += "</tbody>\n";
  }
}

}  // namespace

// One pass over the input, so the & of an entity just written is not escaped again: a<b & c gives
// a&lt;b &amp; c. Both kinds of quote are replaced too, which lets the result stand in an
// attribute value. Other bytes, those of UTF-8 characters included, pass unchanged.
std::string escapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string inlineSvg(const std::string& svg, const std::string& idPrefix, const std::string& label) {
  std::string out = svg;
  // An XML declaration may stand only at the very start of a document, so it cannot come along
  // into the page.
  if (out.compare(0, 5, "<?xml") == 0) out.erase(0, out.find("?>") + 2);
  const std::size_t root = out.find("<svg");
  if (root == std::string::npos) return {};
  out.erase(0, root);
  // The root tag now starts at 0, where removeAttribute looks. Without the fixed width and height
  // the chart takes its size from the style sheet's svg.chart rule.
  for (const char* name : {"xmlns", "xmlns:xlink", "width", "height", "version"}) removeAttribute(out, 0, name);
  // Position 4 is just behind "<svg", so the new attributes come first in the root tag.
  out.insert(4, " class=\"chart\" role=\"img\" aria-label=\"" + escapeMarkup(label) + "\"");
  // The xlink namespace declaration was removed above, so a prefix left on these links would be
  // undeclared and break the page for an XML parser.
  replaceAll(out, "xlink:href=\"#", "href=\"#");
  // Both charts come from the same routine and may use the same ids. Definitions and the two ways
  // of referring to them get the same prefix, so each drawing finds its own parts: id="a" and
  // url(#a) become id="chartP-a" and url(#chartP-a).
  replaceAll(out, "id=\"", "id=\"" + idPrefix);
  replaceAll(out, "href=\"#", "href=\"#" + idPrefix);
  replaceAll(out, "url(#", "url(#" + idPrefix);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

void formatReportHtml(const ReportData& data, std::string& html) {
  const bool exact = reportHasExact(data);
  // Assigns rather than appends, so earlier content of `html` is dropped. If rendering a chart
  // throws, the string is left holding the page up to that point.
  html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
  // The style sheet goes in unescaped, so it must stay free of < and & for the page to remain
  // well-formed XML.
  html += "<title>" + escapeMarkup(data.title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  html += "<h1>" + escapeMarkup(data.title) + "</h1>\n";
  if (!data.model.empty()) html += "<p class=\"model\">" + escapeMarkup(data.model) + "</p>\n";

  html += "<h2>What was run</h2>\n<table class=\"facts\">\n";
  for (const auto& [label, value] : data.facts) {
    html += "<tr><th scope=\"row\">" + escapeMarkup(label) + "</th><td>" + escapeMarkup(value) + "</td></tr>\n";
  }
  html += "</table>\n";

  html += "<h2>Charts</h2>\n";
  const struct {
    ReportQuantity quantity;
    const char* prefix;
    const char* caption;
  } charts[2] = {
      {ReportQuantity::P, "chartP-",
       data.displacing ? "Probability P that a request of each source is refused or displaced, against the device rate."
                       : "Refusal probability P of each source against the device rate."},
      {ReportQuantity::M, "chartM-", "Mean waiting time M per arrived request of each source against the device rate."},
  };
  for (const auto& chart : charts) {
    std::string svg;
    renderChartSvg(data, chart.quantity, svg);
    html += "<figure>\n" + inlineSvg(svg, chart.prefix, chart.caption) + "\n<figcaption>" +
            escapeMarkup(chart.caption);
    std::vector<LegendEntry> legend;
    chartLegend(data, chart.quantity, legend);
    // The caption follows the legend, so a kind of mark is explained only when the chart shows it.
    // Bars also need a stated meaning; without one their sentence is left out.
    for (const LegendEntry& entry : legend) {
      if (entry.kind == LegendEntry::barEntry && !data.barMeaning.empty()) {
        html += " Bars: " + escapeMarkup(data.barMeaning) + ".";
      }
      if (entry.kind == LegendEntry::noIntervalEntry) {
        html += " Hollow grey: no interval (an estimate without a 95% interval).";
      }
      if (entry.kind == LegendEntry::boundEntry) {
        html += " Arrow down: the 95% upper bound of a P with no refusal, about 3 / requests.";
      }
    }
    html += "</figcaption>\n</figure>\n";
  }

  html += "<h2>Results</h2>\n<div class=\"scroll\">\n<table class=\"results\">\n<thead><tr><th scope=\"col\">Device rate</th>";
  const bool capped = reportShowsCapped(data);
  if (reportTableBySource(data)) {
    appendBySourceRows(html, data, capped);
  } else {
    // The wide table has one row per rate, with all P columns before the M columns: P1 P2 M1 M2
    // for two sources. The cell loops below run in the same order and must change together with
    // this one.
    for (const char* q : {"P", "M"}) {
      for (int k = 1; k <= data.sources; ++k) html += std::string("<th scope=\"col\">") + q + std::to_string(k) + "</th>";
    }
    if (capped) html += "<th scope=\"col\">Capped</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (const ReportRow& row : data.rows) {
      html += "<tr><th scope=\"row\">" + escapeMarkup(formatRate(row.rate)) + "</th>";
      for (int k = 1; k <= data.sources; ++k) appendCell(html, row.P[k], data.simulated);
      for (int k = 1; k <= data.sources; ++k) appendCell(html, row.M[k], data.simulated);
      if (capped) html += "<td>" + escapeMarkup(formatCapped(row)) + "</td>";
      html += "</tr>\n";
    }
    html += "</tbody>\n";
  }
  html += "</table>\n</div>\n<p class=\"notes\">";
  html += std::string(pNote(data)) + " M: the mean waiting time per arrived request.";
  if (data.timeAndUse) html += std::string(" ") + kTimeAndUseNote;
  if (data.simulated && !data.barMeaning.empty()) html += " ±: " + escapeMarkup(data.barMeaning) + ".";
  if (exact) html += " exact: the exact stationary value.";
  if (capped) {
    html += " Capped: realizations that ended at the event cap before their stopping rule was met; "
            "their points are drawn hollow.";
  }
  html += "</p>\n</body>\n</html>\n";
}
