// The whole program, headless: start-up, a sweep over the default rates
// answered to its end, the six result charts, "Выход". Every key is read
// by the program; afterwards "laststat.rez" holds the sweep and
// "fileout.dat" its 66 log lines.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "platform/keyboard.h"
#include "platform/number_text.h"
#include "results/results_file.h"
#include "shell/program_options.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace {

constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from the event loop's poll; ReadKey still takes it

std::vector<std::string> linesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string text(bytes.begin(), bytes.end());
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

class ProgramTest : public HeadlessScreenTest {
 protected:
  ScratchDirectory dir;
};

TEST_F(ProgramTest, DefaultSweepThenSixChartsThenExit) {
  writeFileBytes("fileout.dat", {});
  // Main menu: right to "Начать моделирование", Enter.
  backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});
  // The sweep: Enter at the start prompt, then Enter at each of the eleven
  // closing prompts, out of sight of the event loop's poll.
  backend.pressKey(kKeyEnter);
  for (int i = 0; i < 11; ++i) backend.pressKey(kKeyEnter, kNever);
  // Main menu: right twice to "Просмотр результатов", Enter; one key per chart.
  backend.pressKeys({kKeyExtended, kScanRight, kKeyExtended, kScanRight, kKeyEnter});
  backend.pressKeys({' ', ' ', ' ', ' ', ' ', ' '});
  // Main menu: left from the first item to "Выход", Enter.
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyEnter});

  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(backend.keysLeft(), 0u) << "every key was read, by the screen it was meant for";
  EXPECT_FALSE(backend.displayOpen()) << "the display is closed at the exit";
  EXPECT_EQ(backend.textScreenClears(), 1);
  EXPECT_FALSE(program.abortFlag);

  // The saved sweep.
  ASSERT_EQ(fileBytes("laststat.rez").size(), 1134u);
  ResultsTable saved{};
  ASSERT_EQ(loadResults(saved), LoadProblem::none);
  EXPECT_EQ(saved.count, 11);
  EXPECT_EQ(saved.stepWidth, 50);
  EXPECT_EQ(saved.pScale, 400);
  Real maxM = saved.M[1][1];
  for (int i = 1; i <= 11; ++i) {
    EXPECT_EQ(saved.rate[i].value(), 19 + i);
    EXPECT_EQ(saved.stepX[i], 55 + 50 * (i - 1));
    if (saved.M[i][1] > maxM) maxM = saved.M[i][1];
  }
  EXPECT_EQ(saved.maxM.value(), maxM.value());

  // The log: six lines per realization, P1 M1 P2 M2 P3 M3, tagged with the
  // source and the device rate, holding the values the table saved.
  const std::vector<std::string> lines = linesOf(fileBytes("fileout.dat"));
  ASSERT_EQ(lines.size(), 66u);
  for (int i = 1; i <= 11; ++i) {
    for (int k = 1; k <= 3; ++k) {
      const Real values[2] = {saved.P[i][k], saved.M[i][k]};
      for (int q = 0; q < 2; ++q) {
        const std::string expected = std::string(formatExponential(values[q], 23).view()) +
                                     toCp866(" от источника ") + std::to_string(k) + toCp866("  при Lобс =") +
                                     std::to_string(19 + i);
        EXPECT_EQ(lines[static_cast<std::size_t>(6 * (i - 1) + 2 * (k - 1) + q)], expected)
            << "realization " << i << ", source " << k << (q == 0 ? ", P" : ", M");
      }
    }
  }
}

// smo --model-file: the program starts with the file's rates and runs the
// textbook model's sweep at its one device rate.
TEST_F(ProgramTest, AModelFileGivesTheParametersItStartsWith) {
  std::ofstream("variant.json") << R"({"sources": [{"distribution": "erlang", "phases": 2, "mean": 0.02},
      {"distribution": "erlang", "phases": 2, "mean": 0.025}, {"distribution": "erlang", "phases": 2, "mean": 0.1}],
      "service": {"distribution": "constant", "rate": 80}, "capacity": 3, "discipline": "fifo"})";
  const char* args[] = {"smo", "--model-file", "variant.json"};
  std::ostringstream out, err;
  int status = -1;
  ProgramOptions options;
  ASSERT_TRUE(readProgramOptions(3, args, out, err, status, options)) << err.str();
  program = ProgramData{};
  applyProgramOptions(options, program);
  writeFileBytes("fileout.dat", {});
  backend.pressKeys({kKeyExtended, kScanRight, kKeyEnter});  // "Начать моделирование"
  backend.pressKey(kKeyEnter);                                 // the start prompt
  backend.pressKey(kKeyEnter, kNever);                         // the one closing prompt
  backend.pressKeys({kKeyExtended, kScanLeft, kKeyEnter});  // from the first item left to "Выход"
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(backend.keysLeft(), 0u);
  EXPECT_EQ(program.modelParams.sourceRate[1].value(), Real(100.0L).value());
  EXPECT_EQ(program.modelParams.sourceRate[2].value(), Real(80.0L).value());
  EXPECT_EQ(program.modelParams.sourceRate[3].value(), Real(20.0L).value());
  ResultsTable saved{};
  ASSERT_EQ(loadResults(saved), LoadProblem::none);
  EXPECT_EQ(saved.count, 1);
  EXPECT_EQ(saved.rate[1].value(), 80);
  program = ProgramData{};
}

}  // namespace
