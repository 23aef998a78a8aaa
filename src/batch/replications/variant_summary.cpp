// Reading a variant replication's results.csv and summing it up.
#include "batch/replications/variant_summary.h"

#include <charconv>
#include <cmath>
#include <map>

#include "batch/export/real_text.h"

namespace {

// Splits at each comma with no notion of quotes, so empty cells keep their place: "a,,b" gives
// three fields, and an empty line gives one empty field.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    out.push_back(line.substr(start, comma - start));
  }
  // What follows the last comma is a field too, so a line with n commas gives n + 1 fields.
  out.push_back(line.substr(start));
  return out;
}

// The whole text must be one number: "1.5x" fails because parsing stops before the end, and an
// empty text fails with an error. from_chars ignores the locale, so the point is the decimal mark
// everywhere.
bool number(const std::string& text, double& x) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, x);
  return error == std::errc{} && stop == end;
}

std::string halfText(const RunningMean& running) {
  const double h = halfWidth95(running);
  return std::isnan(h) ? std::string() : doubleText(h);
}

}  // namespace

// Works in two passes: the first parses and checks the whole text into a local copy, the second
// changes `summary`. Each failing return comes before the second pass, which is what keeps a
// refused replication from leaving half its values behind.
bool addVariantReplication(const std::string& csv, VariantSummary& summary, std::string& problem) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  // A row is taken only when its newline is found.
  for (std::size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(fields(csv.substr(start, end - start)));
  }
  if (rows.size() < 2) {
    problem = "its results.csv holds no rows";
    return false;
  }
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < rows[0].size(); ++i) column[rows[0][i]] = i;
  // The sources are counted from P1 upwards to the first gap: P1, P2, P4 give 2.
  int sources = 0;
  while (column.count("P" + std::to_string(sources + 1)) != 0) ++sources;
  for (const char* name : {"rate", "U", "end"}) {
    if (column.count(name) == 0 || sources == 0) {
      problem = std::string("its results.csv has no column ") + (sources == 0 ? "P1" : name);
      return false;
    }
  }
  const std::size_t steps = rows.size() - 1;
  if (summary.replications > 0 && (sources != summary.sources || steps != summary.steps.size())) {
    problem = "its results.csv has other sources or steps than the replications before";
    return false;
  }
  // Everything is read before anything is added.
  std::vector<VariantSummaryStep> read(steps);
  for (std::size_t i = 0; i < steps; ++i) {
    const std::vector<std::string>& row = rows[i + 1];
    // Equal length with the header keeps each index taken from `column` inside the row.
    if (row.size() != rows[0].size()) {
      problem = "row " + std::to_string(i + 1) + " of its results.csv is cut";
      return false;
    }
    // Here the RunningMean members only carry one parsed value in `mean`; the accumulating is done
    // later by addValue on the summary's own steps.
    VariantSummaryStep& s = read[i];
    s.P.resize(sources);
    s.M.resize(sources);
    s.T.resize(sources);
    double x = 0;
    bool ok = number(row[column["rate"]], s.rate) && number(row[column["U"]], x);
    s.U.mean = x;
    // NaN stays where the file has no relErr column for a source, since those columns are
    // optional.
    s.firstRelErrP.assign(sources, NAN);
    s.firstRelErrM.assign(sources, NAN);
    for (int k = 1; k <= sources && ok; ++k) {
      const std::string n = std::to_string(k);
      ok = number(row[column["P" + n]], s.P[k - 1].mean) && number(row[column["M" + n]], s.M[k - 1].mean) &&
           number(row[column["T" + n]], s.T[k - 1].mean);
      for (const auto& [name, into] : {std::pair{"relErrP" + n, &s.firstRelErrP}, std::pair{"relErrM" + n, &s.firstRelErrM}}) {
        if (ok && column.count(name) != 0) ok = number(row[column[name]], (*into)[k - 1]);
      }
    }
    if (!ok) {
      problem = "row " + std::to_string(i + 1) + " of its results.csv has a value that is not a number";
      return false;
    }
    s.capped = row[column["end"]] == "capped";
    // Exact comparison, step by step, so the rates must also come in the same order.
    if (summary.replications > 0 && s.rate != summary.steps[i].rate) {
      problem = "its results.csv has other device rates than the replications before";
      return false;
    }
  }
  // The first replication fixes the sources, the steps and their rates, and its relErr values are
  // the ones kept. The means start empty and `capped` at 0, so the loop below treats it like each
  // later one.
  if (summary.replications == 0) {
    summary.sources = sources;
    summary.steps.assign(steps, VariantSummaryStep{});
    for (std::size_t i = 0; i < steps; ++i) {
      VariantSummaryStep& s = summary.steps[i];
      s.rate = read[i].rate;
      s.firstRelErrP = read[i].firstRelErrP;
      s.firstRelErrM = read[i].firstRelErrM;
      s.P.assign(sources, RunningMean{});
      s.M = s.T = s.P;
    }
  }
  for (std::size_t i = 0; i < steps; ++i) {
    VariantSummaryStep& s = summary.steps[i];
    for (int k = 0; k < sources; ++k) {
      addValue(read[i].P[k].mean, s.P[k]);
      addValue(read[i].M[k].mean, s.M[k]);
      addValue(read[i].T[k].mean, s.T[k]);
    }
    addValue(read[i].U.mean, s.U);
    // A bool adds 0 or 1, so this counts the capped replications at the rate.
    s.capped += read[i].capped;
  }
  ++summary.replications;
  return true;
}

void formatVariantSummaryCsv(const VariantSummary& summary, const std::vector<VariantSolution>* exact,
                             std::string& csv) {
  const int n = summary.sources;
  // Each name brings its own leading comma: with two sources, "halfP" gives ",halfP1,halfP2".
  const auto names = [n](const char* prefix, const char* suffix) {
    std::string text;
    for (int k = 1; k <= n; ++k) text += std::string(",") + prefix + std::to_string(k) + suffix;
    return text;
  };
  // The order of these names must match the order in which the row loop appends its cells.
  // Assigning also discards what `csv` held before.
  csv = "rate" + names("P", "") + names("M", "") + names("T", "") + ",U" + names("halfP", "") + names("halfM", "") +
        names("halfT", "") + ",halfU,replications,capped";
  if (exact != nullptr) csv += names("P", "exact") + names("M", "exact") + names("T", "exact") + ",Uexact";
  csv += '\n';
  for (std::size_t i = 0; i < summary.steps.size(); ++i) {
    const VariantSummaryStep& s = summary.steps[i];
    csv += doubleText(s.rate);
    for (const auto* v : {&s.P, &s.M, &s.T}) {
      for (const RunningMean& r : *v) csv += "," + doubleText(r.mean);
    }
    csv += "," + doubleText(s.U.mean);
    for (const auto* v : {&s.P, &s.M, &s.T}) {
      for (const RunningMean& r : *v) csv += "," + halfText(r);
    }
    csv += "," + halfText(s.U) + "," + std::to_string(summary.replications) + "," + std::to_string(s.capped);
    // Exact solutions are matched to steps by position, not by rate, so `exact` must follow the
    // order of the steps.
    if (exact != nullptr && i < exact->size()) {
      const VariantSolution& e = (*exact)[i];
      for (const auto* v : {&e.P, &e.M, &e.T}) {
        for (double x : *v) csv += "," + doubleText(x);
      }
      csv += "," + doubleText(e.U);
    }
    csv += '\n';
  }
}
