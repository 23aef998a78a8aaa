// What the smo-batch tests share: running the whole command with its
// stderr kept, its parse alone, the CSV read back as rows of fields, and a
// fixture that gives each test a fresh folder and checks that the hooks
// are left as the program needs them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/commands.h"
#include "batch/options.h"
#include "platform/framebuffer.h"
#include "platform/number_text.h"
#include "shell/rate_sweep.h"
#include "sim/realization.h"
#include "support/scratch_directory.h"
#include "support/screen_test.h"

namespace batch_test {

namespace fs = std::filesystem;


constexpr std::uint64_t kNever = UINT64_MAX;  // hidden from the event loop's poll; ReadKey still takes it

inline std::vector<const char*> argvOf(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"smo-batch"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return argv;
}

inline int batch(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = argvOf(args);
  return runBatch(static_cast<int>(argv.size()), argv.data());
}

// runBatch with its stderr kept in `err`.
inline int batch(const std::vector<std::string>& args, std::string& err) {
  testing::internal::CaptureStderr();
  const int status = batch(args);
  err = testing::internal::GetCapturedStderr();
  return status;
}

inline BatchRequest parsed(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = argvOf(args);
  BatchRequest request;
  parseBatchOptions(static_cast<int>(argv.size()), argv.data(), request);
  return request;
}

inline std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The CSV as rows of fields, the header first.
inline std::vector<std::vector<std::string>> csvRows(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  std::string text(bytes.begin(), bytes.end());
  EXPECT_FALSE(text.empty()) << path;
  if (!text.empty()) {
    EXPECT_EQ(text.back(), '\n') << "every row ends with a line feed";
    text.pop_back();
  }
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split(text, '\n')) rows.push_back(split(line, ','));
  return rows;
}

inline double numberOf(const std::string& text) {
  int errorPosition = 0;
  const Real value = parseReal(text, errorPosition);
  EXPECT_EQ(errorPosition, 0) << '"' << text << "\" is a number";
  return value.value();
}

inline std::vector<std::string> folderContents() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(".")) names.push_back(entry.path().string());
  return names;
}

inline int logLines(const std::string& path) {
  const std::vector<std::uint8_t> bytes = fileBytes(path);
  int n = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i) n += bytes[i - 1] == '\r' && bytes[i] == '\n';
  return n;
}

inline const std::vector<std::string> kHeader = {
    "rate",      "P1",        "P2",        "P3",        "M1",        "M2",        "M3",        "relErrP1",
    "relErrP2",  "relErrP3",  "relErrM1",  "relErrM2",  "relErrM3",  "arrivals1", "arrivals2", "arrivals3",
    "refusals1", "refusals2", "refusals3", "events",    "modelTime", "end",       "stale"};

// A fresh folder for each test, the fixture's headless backend behind the
// program, and the hooks checked to be left as the program needs them.
class BatchRunTest : public HeadlessScreenTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(realizationWatch.maxEvents, 0u) << "the program itself runs without a cap";
    EXPECT_EQ(realizationWatch.progress, nullptr);
    EXPECT_EQ(sweepObserver.afterStep, nullptr);
    EXPECT_FALSE(screen().discardDrawing);
    HeadlessScreenTest::TearDown();
  }
  ScratchDirectory dir;
};

}  // namespace batch_test
