// The report page: texts escaped, the two charts inline with ids of their
// own, no address outside the page, and the table with bars and exact
// values.
#include "batch/report/html.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "batch/report/chart.h"

namespace {

// Builds the two-row page the tests format, each row and field chosen so that one branch of the
// output shows. The texts carry every character escapeMarkup must replace: angle brackets and an
// apostrophe in the title, an ampersand in the model, quotes and a script element in the facts.
// None holds "http" or a double slash, since the address test rejects those anywhere in the page,
// even in plain text.
ReportData fixture() {
  ReportData data;
  data.title = "Sources 100, 101, 92 · <the program's model>";
  data.model = "A & B";
  data.barMeaning = "95% interval over 4 replications";
  data.facts = {{"Out \"folder\"", "<script>alert(1)</script>"}};
  for (int i = 0; i < 2; ++i) {
    ReportRow row;
    row.rate = 20 + i;
    row.replications = 4;
    row.capped = i;
    for (int k = 1; k <= 3; ++k) {
      // Value, half-width of the bar, exact value; NAN leaves a part out of the cell. Row 0 has an
      // exact P and row 1 has none, while M has neither bar nor exact value, which gives the table
      // test its cell counts of 3, 3 and 6.
      row.P[k] = {0.6912, 0.0673, i == 0 ? 0.68013 : NAN};
      row.M[k] = {0.1668, NAN, NAN};
    }
    data.rows.push_back(row);
  }
  return data;
}

// Restarts one character after each match, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ReportHtml, EscapesEveryText) {
  EXPECT_EQ(escapeMarkup("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  std::string html;
  formatReportHtml(fixture(), html);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Out &quot;folder&quot;"), std::string::npos);
  EXPECT_NE(html.find("&lt;the program&#39;s model&gt;"), std::string::npos);
  EXPECT_NE(html.find("A &amp; B"), std::string::npos);
}

TEST(ReportHtml, TwoInlineChartsWithIdsOfTheirOwn) {
  std::string html;
  formatReportHtml(fixture(), html);
  EXPECT_EQ(countOf(html, "<svg"), 2u);
  EXPECT_EQ(countOf(html, "</svg>"), 2u);
  EXPECT_EQ(countOf(html, "viewBox=\"0 0 720 440\""), 2u);
  // An XML declaration is legal only at the start of an XML document, so a chart put inside HTML
  // has to lose it.
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  EXPECT_EQ(html.find("xlink:"), std::string::npos);
  // Every id once, and every reference to an id that is there.
  std::set<std::string> ids;
  // The leading whitespace keeps attributes that merely end in "id", such as data-id, from being
  // taken for ids.
  const std::regex id("\\sid=\"([^\"]*)\"");
  for (auto m = std::sregex_iterator(html.begin(), html.end(), id); m != std::sregex_iterator(); ++m) {
    EXPECT_TRUE(ids.insert((*m)[1]).second) << "id " << (*m)[1] << " twice";
  }
  ASSERT_GT(ids.size(), 10u) << "the charts' glyphs and clips";
  // Takes both forms of reference, href="#x" and url(#x), and captures x up to the closing quote
  // or parenthesis.
  const std::regex reference("(?:href=\"#|url\\(#)([^\")]*)");
  std::size_t references = 0;
  for (auto m = std::sregex_iterator(html.begin(), html.end(), reference); m != std::sregex_iterator(); ++m) {
    EXPECT_EQ(ids.count((*m)[1]), 1u) << "reference to a missing id " << (*m)[1];
    ++references;
  }
  // Without a minimum, a pattern that matched nothing would let the loop above pass unnoticed.
  EXPECT_GT(references, 10u);
}

TEST(ReportHtml, NamesNoAddressOutsideThePage) {
  std::string html;
  formatReportHtml(fixture(), html);
  EXPECT_EQ(html.find("http"), std::string::npos);
  EXPECT_EQ(html.find("//"), std::string::npos);
  EXPECT_EQ(html.find("src="), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  // Matches a reference whose first character is not '#', so an empty href or a quoted url("#x")
  // fails as well.
  const std::regex outside("(?:href=\"|url\\()[^#]");
  EXPECT_FALSE(std::regex_search(html, outside));
}

TEST(ReportHtml, PhonePrintAndTable) {
  std::string html;
  formatReportHtml(fixture(), html);
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\"/>"), std::string::npos);
  // Value, bar at the bar's second digit, exact value; capped counts.
  EXPECT_EQ(countOf(html, "<td><span>0.691</span><span class=\"bar\">± 0.067</span><span class=\"exact\">exact 0.6801</span></td>"), 3u);
  // The closing tag right after the bar keeps row 0's cells, which go on with the exact value, out
  // of this count.
  EXPECT_EQ(countOf(html, "<td><span>0.691</span><span class=\"bar\">± 0.067</span></td>"), 3u);
  EXPECT_EQ(countOf(html, "<td><span>0.1668</span></td>"), 6u);
  EXPECT_NE(html.find("<td>0 of 4</td>"), std::string::npos);
  EXPECT_NE(html.find("<td>1 of 4</td>"), std::string::npos);
  // The bars are P's only, and only its caption names them.
  EXPECT_NE(html.find("against the device rate. Bars: 95% interval over 4 replications.</figcaption>"), std::string::npos);
  EXPECT_EQ(countOf(html, "Bars: "), 1u);
}

}  // namespace
