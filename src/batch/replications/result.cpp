// Reading a replication's results.csv back: each real is the text the
// export wrote, which the field editor's reader reads back as the very
// stored value, so nothing is lost on the way.
#include "batch/replications/result.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/number_text.h"

namespace {

// Quotes have no meaning here: each comma cuts, so "1,,2" gives three fields with the middle one
// empty, and an empty line gives one empty field. The fields are views into the caller's text and
// hold only while that text lives.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return;
    start = comma + 1;
  }
}

// Empty text is refused before the reader sees it, and `value` is assigned only once the whole
// text has read, so a failure leaves it as it was.
bool readStored(std::string_view text, Real& value) {
  if (text.empty()) return false;
  int errorPosition = 0;
  const Extended x = parseReal(text, errorPosition);
  if (errorPosition != 0) return false;
  value = x;
  return true;
}

// A whole count, or 0 for an empty field.
bool readCount(std::string_view text, std::int64_t& value) {
  value = 0;
  if (text.empty()) return true;
  // from_chars stops at the first character that cannot belong to the number, so the end must be
  // checked too: "12x" reads 12 without an error but stops one character early and is refused. A
  // count too large for 64 bits comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// Whether the space-separated `list` names `name`.
bool names(std::string_view list, std::string_view name) {
  // Whole words are compared, so "P1" is not found in "P10". The min turns "no more spaces" into
  // the end of the list, which makes the last word end there and then moves `start` past the end,
  // ending the loop.
  for (std::size_t start = 0; start <= list.size();) {
    const std::size_t space = std::min(list.find(' ', start), list.size());
    if (list.substr(start, space - start) == name) return true;
    start = space + 1;
  }
  return false;
}

// The columns read when the file has them: the textbook model's marks and
// the counts (a results file shown with --show leaves the counts empty).
enum OptionalColumn { kNoInterval, kArrivals1, kArrivals2, kArrivals3, kRefusals1, kRefusals2, kRefusals3, kOptionals };
// In the order of OptionalColumn. The parser reaches source k as kArrivals1 + k - 1, so the three
// columns of a kind must stay next to each other in both lists.
constexpr const char* kOptionalNames[kOptionals] = {"noInterval", "arrivals1", "arrivals2", "arrivals3",
                                                    "refusals1",  "refusals2", "refusals3"};

// The columns the summary reads, by name.
enum Column { kRate, kP1, kP2, kP3, kM1, kM2, kM3, kRelErrP1, kRelErrP2, kRelErrP3, kEnd, kColumns };
// In the order of Column, with the same k - 1 stepping for P, M and relErrP.
constexpr const char* kColumnNames[kColumns] = {"rate", "P1",       "P2",       "P3",       "M1", "M2",
                                                "M3",   "relErrP1", "relErrP2", "relErrP3", "end"};

}  // namespace

// The first line fixes where each column stands, and every later line that is not blank fills the
// next step. `result` is cleared at the start and filled as lines are read, so after a false it
// may hold the steps before the bad line and must not be used.
bool parseReplicationCsv(const std::string& csv, ReplicationResult& result, std::string& problem) {
  result = ReplicationResult{};
  std::string_view rest = csv;
  std::vector<std::string_view> fields;
  std::size_t at[kColumns] = {};
  std::size_t optionalAt[kOptionals] = {};
  std::size_t width = 0;
  int line = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    // A last line without a line end takes all that is left, so the loop still ends.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++line;
    splitFields(text, fields);
    if (line == 1) {
      for (int c = 0; c < kColumns; ++c) {
        // The number of fields stands for "not found", as no field has that index. If a name
        // appears twice, the last one counts.
        at[c] = fields.size();
        for (std::size_t f = 0; f < fields.size(); ++f) {
          if (fields[f] == kColumnNames[c]) at[c] = f;
        }
        if (at[c] == fields.size()) {
          problem = std::string("no column ") + kColumnNames[c];
          return false;
        }
      }
      for (int c = 0; c < kOptionals; ++c) {
        optionalAt[c] = fields.size();
        for (std::size_t f = 0; f < fields.size(); ++f) {
          if (fields[f] == kOptionalNames[c]) optionalAt[c] = f;
        }
      }
      result.marked = optionalAt[kNoInterval] < fields.size();
      width = fields.size();
      continue;
    }
    // Blank lines are skipped only after they were counted, so a message gives the line's number
    // in the file itself.
    if (text.empty()) continue;
    // Every index in `at` is below the header's width, so this check is what keeps the look-ups
    // below inside `fields`.
    if (fields.size() != width) {
      problem = "line " + std::to_string(line) + " has " + std::to_string(fields.size()) + " fields, not " +
                std::to_string(width);
      return false;
    }
    // Checked before the count goes up, so no step is stored past the end of the array.
    if (result.count == maxSteps) {
      problem = "more than " + std::to_string(maxSteps) + " steps";
      return false;
    }
    ReplicationStep& s = result.step[++result.count];
    bool ok = readStored(fields[at[kRate]], s.rate);
    for (int k = 1; k <= 3; ++k) {
      // A source the realization never recomputed has its values left
      // empty, all of them; any other value must read.
      const std::string_view p = fields[at[kP1 + k - 1]];
      const std::string_view m = fields[at[kM1 + k - 1]];
      const std::string_view e = fields[at[kRelErrP1 + k - 1]];
      // Stale means all three are empty. With P given and M empty the source counts as fresh, and
      // the empty M then fails to read and refuses the line.
      s.fresh[k] = !(p.empty() && m.empty() && e.empty());
      if (s.fresh[k]) ok = ok && readStored(p, s.P[k]) && readStored(m, s.M[k]) && readStored(e, s.relErrP[k]);
    }
    // A column the header lacks reads as an empty field, which readCount turns into 0 and names()
    // into no mark.
    const auto optional = [&](int c) { return optionalAt[c] < width ? fields[optionalAt[c]] : std::string_view(); };
    const std::string_view marks = optional(kNoInterval);
    for (int k = 1; k <= 3; ++k) {
      const std::string n = std::to_string(k);
      ok = ok && readCount(optional(kArrivals1 + k - 1), s.arrivals[k]) &&
           readCount(optional(kRefusals1 + k - 1), s.refusals[k]);
      s.noIntervalP[k] = names(marks, "P" + n);
      s.noIntervalM[k] = names(marks, "M" + n);
      // Both marks are needed besides the empty values: without them the source is merely stale. A
      // file with no noInterval column therefore never sets this.
      s.noRequests[k] = !s.fresh[k] && s.noIntervalP[k] && s.noIntervalM[k];
    }
    const std::string_view endText = fields[at[kEnd]];
    ok = ok && (endText == "converged" || endText == "capped");
    if (!ok) {
      problem = "line " + std::to_string(line) + " does not read as a step of a sweep";
      return false;
    }
    s.capped = endText == "capped";
  }
  // Only an empty text gets here with no line read; a header alone is caught by the next check.
  if (line == 0) {
    problem = "it is empty";
    return false;
  }
  if (result.count == 0) {
    problem = "it holds no steps";
    return false;
  }
  return true;
}

bool readReplicationFile(const std::string& path, ReplicationResult& result, std::string& problem) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = path + " cannot be read";
    return false;
  }
  const std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!parseReplicationCsv(csv, result, problem)) {
    problem = path + ": " + problem;
    return false;
  }
  return true;
}
