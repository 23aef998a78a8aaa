// smo-batch --model-file: a wrong file or field refused in one line naming
// it with nothing written, the options it cannot go with, --exact refused
// for sources with no phase description, and the results of a variant
// against the M/M/1/K closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "batch_fixture.h"

namespace {

using namespace batch_test;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ModelFileTest : public BatchRunTest {};

// Two Poisson sources of rates 0.3 and 0.5, exponential service of rate 1,
// three places, first come first served.
constexpr const char* kTwoPoisson =
    R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "exponential", "mean": 2}],
        "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"})";

// M/M/1/K with K places: p_n proportional to rho^n, n = 0..K + 1.
double mm1kRefusal(double rho, int places) {
  double sum = 0;
  for (int n = 0; n <= places + 1; ++n) sum += std::pow(rho, n);
  return std::pow(rho, places + 1) / sum;
}

TEST_F(ModelFileTest, AWrongFieldIsRefusedInOneLineNamingIt) {
  struct Row {
    const char* text;
    const char* named;
  } rows[] = {
      {"{", "not JSON"},
      {"[1, 2]", "the file holds no JSON object"},
      {R"({"service": {"distribution": "exponential", "rate": 1}})", "sources: missing"},
      {R"({"sources": [], "service": {"distribution": "exponential", "rate": 1}})", "sources: must be a list of 1 to 16"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}]})", "service: missing"},
      {R"({"sources": [{"distribution": "poisson", "rate": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].distribution: \"poisson\" is not a distribution"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}, {"distribution": "erlang", "rate": 1}],
           "service": {"distribution": "exponential", "rate": 1}})",
       "sources[2].phases: missing"},
      {R"({"sources": [{"distribution": "erlang", "phases": 0, "rate": 1}], "service": {"distribution": "constant", "rate": 1}})",
       "sources[1].phases: 0 is not a whole number from 1 to 1000"},
      {R"({"sources": [{"distribution": "hyperexponential", "cv": 0.5, "mean": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].cv: 0.5 is below 1"},
      {R"({"sources": [{"distribution": "exponential", "rate": -2}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: -2 must be above 0"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1, "mean": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: give the mean or the rate, not both"},
      {R"({"sources": [{"distribution": "exponential"}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].mean: missing"},
      {R"({"sources": [{"distribution": "exponential", "rate": "fast"}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].rate: \"fast\" is not a number"},
      {R"({"sources": [{"distribution": "uniform", "a": 3, "b": 1}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].b: 1 must be above a"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1, "phases": 2}], "service": {"distribution": "exponential", "rate": 1}})",
       "sources[1].phases: not a field of an exponential distribution"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "uniform", "a": 1}})",
       "service.b: missing"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "capacity": 65})",
       "capacity: 65 is not a whole number from 0 to 64"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "discipline": "siro"})",
       "discipline: \"siro\" is not one of fifo, lifo, priority or random"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "full": "drop"})",
       "full: \"drop\" is not one of refuse, displace-newest or displace-lowest-priority"},
      {R"({"sources": [{"distribution": "exponential", "rate": 1}], "service": {"distribution": "constant", "rate": 1}, "buffer": 3})",
       "buffer: not a field of a model"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    writeFile("variant.json", row.text);
    std::string err;
    EXPECT_EQ(batch({"--model-file", "variant.json", "--out", "out"}, err), kBatchRefused);
    EXPECT_EQ(err.find("smo-batch: --model-file \"variant.json\": "), 0u) << err;
    EXPECT_NE(err.find(row.named), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists("out"));
  }
  std::string err;
  EXPECT_EQ(batch({"--model-file", "missing.json"}, err), kBatchRefused);
  EXPECT_EQ(err, "smo-batch: --model-file \"missing.json\": No such file or directory\n");
}

TEST_F(ModelFileTest, TheThreeSourceOptionsCannotGoWithIt) {
  writeFile("variant.json", kTwoPoisson);
  struct Row {
    std::vector<std::string> extra;
    const char* line;
  } rows[] = {
      {{"--sources", "1,2,3"}, "smo-batch: --sources cannot go with --model-file: the file describes the whole model\n"},
      {{"--shape", "2"}, "smo-batch: --shape cannot go with --model-file: the file describes the whole model\n"},
      {{"--model", "textbook"}, "smo-batch: --model cannot go with --model-file: the file describes the whole model\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"--model-file", "variant.json", "--out", "out"};
    args.insert(args.end(), row.extra.begin(), row.extra.end());
    std::string err;
    EXPECT_EQ(batch(args, err), kBatchRefused);
    EXPECT_EQ(err, row.line);
    EXPECT_FALSE(fs::exists("out"));
  }
}

TEST_F(ModelFileTest, ExactIsRefusedForSourcesWithNoPhases) {
  writeFile("variant.json",
            R"({"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "uniform", "a": 1, "b": 2}],
                "service": {"distribution": "exponential", "rate": 1}})");
  std::string err;
  EXPECT_EQ(batch({"--model-file", "variant.json", "--exact", "--seed", "1", "--out", "out"}, err), kBatchRefused);
  EXPECT_EQ(err.find("smo-batch: --exact: source 2 has uniform intervals, which have no finite phase description"),
            0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(fs::exists("out"));
  // Without --exact it runs.
  EXPECT_EQ(batch({"--model-file", "variant.json", "--seed", "1", "--out", "out"}, err), 0) << err;
  EXPECT_TRUE(fs::exists("out/results.csv"));
}

TEST_F(ModelFileTest, TwoPoissonSourcesGiveTheMM1KValues) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  ASSERT_EQ(batch({"--model-file", "variant.json", "--exact", "--seed", "1", "--precision", "0.05", "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string> header = {
      "rate",      "P1",        "P2",         "M1",         "M2",      "T1",      "T2",      "U",
      "relErrP1",  "relErrP2",  "relErrM1",   "relErrM2",   "arrivals1", "arrivals2", "refusals1", "refusals2",
      "displaced1", "displaced2", "events",   "modelTime",  "end",     "P1exact", "P2exact", "M1exact",
      "M2exact",   "T1exact",   "T2exact",    "Uexact"};
  EXPECT_EQ(rows[0], header);
  const auto column = [&](const char* name) {
    const auto at = std::find(header.begin(), header.end(), name) - header.begin();
    return std::stod(rows[1][at]);
  };
  EXPECT_EQ(column("rate"), 1.0);
  const double P = mm1kRefusal(0.8, 3);
  EXPECT_NEAR(column("P1exact"), P, 1e-12);
  EXPECT_NEAR(column("P2exact"), P, 1e-12);
  EXPECT_NEAR(column("Uexact"), 0.8 * (1 - P), 1e-12);
  for (const char* p : {"P1", "P2"}) {
    EXPECT_NEAR(column(p), P, 4 * 0.05 * P) << p;  // within 4 half-widths of 5%
  }
  EXPECT_EQ(rows[1][20], "converged");
  std::ifstream in("out/run.json");
  const nlohmann::json run = nlohmann::json::parse(in);
  EXPECT_EQ(run["modelFile"], "variant.json");
  EXPECT_EQ(run["variant"]["discipline"], "fifo");
  EXPECT_EQ(run["variant"]["sources"][0]["mean"].get<double>(), 1 / 0.3);
}

// --from, --to, --step sweep the device rate with the service's shape kept:
// at device rate mu the refusal is M/M/1/K's at rho = 0.8 / mu.
TEST_F(ModelFileTest, ASweepScalesTheServiceTime) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  ASSERT_EQ(batch({"--model-file", "variant.json", "--exact-only", "--from", "0.5", "--to", "2", "--step", "0.5",
                   "--out", "out"},
                  err),
            0)
      << err;
  const auto rows = csvRows("out/results.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "rate");
  EXPECT_EQ(rows[0][1], "P1exact");
  for (int i = 1; i <= 4; ++i) {
    const double mu = 0.5 * i;
    EXPECT_EQ(std::stod(rows[i][0]), mu);
    EXPECT_NEAR(std::stod(rows[i][1]), mm1kRefusal(0.8 / mu, 3), 1e-12) << "device rate " << mu;
  }
}

// Replications of a variant: each its own seed and folder, the summary the
// same bit for bit however many run at once, its means around the M/M/1/K
// values and the exact columns beside them.
TEST_F(ModelFileTest, ReplicationsAreSummedUpWithTheExactValues) {
  writeFile("variant.json", kTwoPoisson);
  std::string err;
  for (const char* jobs : {"1", "3"}) {
    ASSERT_EQ(batch({"--model-file", "variant.json", "--replications", "3", "--jobs", jobs, "--seed", "9", "--exact",
                     "--out", std::string("out") + jobs},
                    err),
              0)
        << err;
  }
  EXPECT_EQ(fileBytes("out1/summary.csv"), fileBytes("out3/summary.csv"));
  EXPECT_NE(fileBytes("out1/rep-001/results.csv"), fileBytes("out1/rep-002/results.csv"));
  const auto rows = csvRows("out1/summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  const std::vector<std::string>& h = rows[0];
  const auto at = [&](const char* name) {
    const auto i = std::find(h.begin(), h.end(), name) - h.begin();
    EXPECT_LT(static_cast<std::size_t>(i), h.size()) << name;
    return std::stod(rows[1][i]);
  };
  EXPECT_EQ(at("replications"), 3);
  const double P = mm1kRefusal(0.8, 3);
  EXPECT_NEAR(at("P1exact"), P, 1e-12);
  EXPECT_NEAR(at("P1"), P, 4 * at("halfP1"));
  EXPECT_NEAR(at("U"), 0.8 * (1 - P), 4 * at("halfU"));
  std::ifstream in("out1/run.json");
  const nlohmann::json run = nlohmann::json::parse(in);
  EXPECT_EQ(run["command"], "replications");
  EXPECT_EQ(run["variant"]["capacity"], 3);
  EXPECT_FALSE(run.contains("sources"));  // the three-source rates do not describe this model
}

// n Poisson sources of the given rates into one exponential device of
// rate 1 with three places, first come first served.
std::string poissonSources(const std::vector<double>& rates) {
  std::string sources;
  for (std::size_t k = 0; k < rates.size(); ++k) {
    sources += std::string(k ? "," : "") + R"({"distribution": "exponential", "rate": )" + std::to_string(rates[k]) + "}";
  }
  return R"({"sources": [)" + sources +
         R"(], "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"})";
}

std::string textOf(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text of a PDF by pdftotext; empty when it is not installed.
std::string pdfText(const std::string& pdf) {
  if (std::system("command -v pdftotext > /dev/null") != 0) return {};
  const std::string txt = pdf + ".txt";
  if (std::system(("pdftotext " + pdf + " " + txt).c_str()) != 0) return {};
  return textOf(txt);
}

// M/M/1/K's exact values as the table prints them (four significant
// digits), the device's rate 1: every source of a Poisson stream sees the
// refusal P (PASTA), waits Lq / lambda per arrived request (a refused one
// waits 0) and stays L / (lambda (1 - P)) per admitted one (Little), and
// the device is busy 1 - p0 = rho (1 - P) of the time.
struct Mm1kTexts {
  std::string P, M, T, U;
};
Mm1kTexts mm1kTexts(double rho, int places) {
  std::vector<double> p;
  double sum = 0;
  for (int n = 0; n <= places + 1; ++n) sum += std::pow(rho, n);
  for (int n = 0; n <= places + 1; ++n) p.push_back(std::pow(rho, n) / sum);
  double L = 0, Lq = 0;
  for (int n = 1; n <= places + 1; ++n) {
    L += n * p[n];
    Lq += (n - 1) * p[n];
  }
  const double admitted = rho * (1 - p.back());
  const auto text = [](double x) {
    char t[40];
    std::snprintf(t, sizeof t, "%.*f", 3 - static_cast<int>(std::floor(std::log10(x))), x);
    return std::string("exact ") + t;
  };
  return {text(p.back()), text(Lq / rho), text(L / admitted), text(1 - p[0])};
}

// --report of a variant: the page and the PDF with what was run, a row per
// rate and source with P, M, T and U, and the exact values; here 16
// Poisson sources, 0.03 and 0.07 in turn (0.8 in all), into M/M/1/3.
TEST_F(ModelFileTest, TheReportShowsEverySourceOfTheVariant) {
  std::vector<double> rates;
  for (int k = 0; k < 16; ++k) rates.push_back(k % 2 ? 0.07 : 0.03);
  writeFile("sixteen.json", poissonSources(rates));
  std::string err;
  ASSERT_EQ(batch({"--model-file", "sixteen.json", "--exact", "--seed", "3", "--report", "--out", "out"}, err), 0)
      << err;
  for (const char* name : {"report.html", "report.pdf", "report-P.png", "report-M.png", "report-P.svg",
                           "report-M.svg", "report-P.pdf", "report-M.pdf"}) {
    EXPECT_GT(fs::file_size(std::string("out/") + name), 1000u) << name;
  }
  const std::string html = textOf("out/report.html");
  EXPECT_NE(html.find("Model file sixteen.json"), std::string::npos);
  EXPECT_NE(html.find("3 places, fifo, when full: refuse"), std::string::npos);
  const Mm1kTexts exact = mm1kTexts(0.8, 3);
  for (const std::string& t : {exact.P, exact.M, exact.T}) EXPECT_EQ(countOf(html, t), 16u) << t << ": one per source";
  EXPECT_EQ(countOf(html, exact.U), 1u) << exact.U;
  for (int k = 1; k <= 16; ++k) {
    EXPECT_NE(html.find("<th scope=\"row\">Source " + std::to_string(k) + "</th>"), std::string::npos) << k;
    EXPECT_NE(html.find("<td>" + std::to_string(k) + "</td>"), std::string::npos) << "the table's row of " << k;
  }
  EXPECT_EQ(countOf(html, "<td>16</td>"), 1u) << "one rate, one row per source";

  const std::string pdf = pdfText("out/report.pdf");
  if (pdf.empty()) GTEST_SKIP() << "pdftotext is not installed";
  // Each source in the facts and in the legends of both charts.
  for (int k = 1; k <= 16; ++k) EXPECT_GE(countOf(pdf, "Source " + std::to_string(k) + "\n"), 3u) << k;
  EXPECT_EQ(countOf(pdf, exact.P), 16u);
  for (const char* figure : {"out/report-P.pdf", "out/report-M.pdf"}) {
    EXPECT_NE(pdfText(figure).find("Source 16"), std::string::npos) << figure;
  }
}

// A variant that displaces a waiting request counts the displaced in P;
// its report's charts and notes say so, and a refusing one's do not.
TEST_F(ModelFileTest, TheReportSaysWhatPCounts) {
  const struct {
    const char* full;
    bool displacing;
  } cases[] = {{"refuse", false}, {"displace-newest", true}, {"displace-lowest-priority", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.full);
    std::string model = poissonSources({0.3, 0.4});
    model.insert(model.size() - 1, std::string(R"(, "full": ")") + c.full + "\"");
    writeFile("two.json", model);
    std::string err;
    ASSERT_EQ(batch({"--model-file", "two.json", "--precision", "0.3", "--seed", "2", "--report", "--out", c.full}, err), 0)
        << err;
    const std::string html = textOf(std::string(c.full) + "/report.html");
    EXPECT_EQ(html.find("share of a source's requests that were refused or displaced.") != std::string::npos,
              c.displacing);
    EXPECT_EQ(html.find("share of a source's requests that were refused. M:") != std::string::npos, !c.displacing);
    EXPECT_EQ(html.find("is refused or displaced, against the device rate") != std::string::npos, c.displacing);
    // The figure's axis, as its PDF's text.
    const std::string figure = pdfText(std::string(c.full) + "/report-P.pdf");
    if (!figure.empty()) EXPECT_EQ(figure.find("P, refused or displaced") != std::string::npos, c.displacing);
  }
}

// --report of replications of a variant: the means with their 95%
// intervals over the replications and the exact values, four sources.
TEST_F(ModelFileTest, TheReportOfReplicationsShowsTheirMeans) {
  writeFile("four.json", poissonSources({0.1, 0.3, 0.1, 0.3}));
  std::string err;
  ASSERT_EQ(batch({"--model-file", "four.json", "--replications", "3", "--jobs", "2", "--seed", "5", "--exact",
                   "--report", "--out", "out"},
                  err),
            0)
      << err;
  const std::string html = textOf("out/report.html");
  EXPECT_NE(html.find("Model file four.json · the textbook model · 3 replications"), std::string::npos);
  EXPECT_NE(html.find("the 95% confidence interval of the mean over 3 replications (Student t, 2 degrees of freedom)"),
            std::string::npos);
  const Mm1kTexts exact = mm1kTexts(0.8, 3);
  EXPECT_EQ(countOf(html, exact.P), 4u);
  EXPECT_EQ(countOf(html, exact.U), 1u);
  // The mean P of source 1 over the replications, as summary.csv has it,
  // with the half-width the table gives it.
  const auto rows = csvRows("out/summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0][1], "P1");
  ASSERT_EQ(rows[0][14], "halfP1");
  char mean[64];
  const double P1 = std::stod(rows[1][1]), half = std::stod(rows[1][14]);
  const int decimals = 1 - static_cast<int>(std::floor(std::log10(half)));
  std::snprintf(mean, sizeof mean, "<span>%.*f</span><span class=\"bar\">± %.*f</span>", decimals, P1, decimals, half);
  EXPECT_NE(html.find(mean), std::string::npos) << mean;
  // U and the capped count once for the rate's four rows.
  EXPECT_EQ(countOf(html, "<td rowspan=\"4\">"), 2u);
  EXPECT_TRUE(std::regex_search(html, std::regex("<td rowspan=\"4\">[0-3] of 3</td>")));

  // One replication has no interval of a mean: P's bar is its
  // realization's own 95% interval, relErrP × P; T has none.
  ASSERT_EQ(batch({"--model-file", "four.json", "--replications", "1", "--seed", "5", "--report", "--out", "one"}, err),
            0)
      << err;
  const std::string single = textOf("one/report.html");
  const auto own = csvRows("one/rep-001/results.csv");
  ASSERT_EQ(own[0][1], "P1");
  ASSERT_EQ(own[0][14], "relErrP1");
  const double P = std::stod(own[1][1]), ownHalf = std::stod(own[1][14]) * P;
  const int ownDecimals = 1 - static_cast<int>(std::floor(std::log10(ownHalf)));
  std::snprintf(mean, sizeof mean, "<span>%.*f</span><span class=\"bar\">± %.*f</span>", ownDecimals, P, ownDecimals,
                ownHalf);
  EXPECT_NE(single.find(mean), std::string::npos) << mean;
  EXPECT_EQ(countOf(single, "no interval"), 4u + 1u) << "T of each source and U";

  const std::string pdf = pdfText("out/report.pdf");
  if (pdf.empty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_NE(pdf.find("Source 4"), std::string::npos);
  EXPECT_EQ(countOf(pdf, exact.P), 4u);
}

}  // namespace
