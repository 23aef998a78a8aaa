// --exact --replications N solves the exact values once, in the parent, and
// hands them to every replication: each solve of the textbook model is
// counted, in the parent and in its forked children alike (the count lives
// in memory they share), through the linker's --wrap of solveTextbookModel
// (tests/batch/replications/tests.cmake wraps it for this test alone).
#include <sys/mman.h>

#include <algorithm>
#include <atomic>

#include "batch/batch_fixture.h"
#include "theory/exact_solution.h"

namespace {

std::atomic<int>* sharedCount() {
  static auto* count = [] {
    void* page = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return new (page) std::atomic<int>(0);
  }();
  return count;
}

}  // namespace

// The mangled name of solveTextbookModel(const TextbookModel&, ExactSolution&, ExactMethod).
extern "C" void __real__Z18solveTextbookModelRK13TextbookModelR13ExactSolution11ExactMethod(const TextbookModel&,
                                                                                              ExactSolution&,
                                                                                              ExactMethod);
extern "C" void __wrap__Z18solveTextbookModelRK13TextbookModelR13ExactSolution11ExactMethod(
    const TextbookModel& model, ExactSolution& solution, ExactMethod method) {
  sharedCount()->fetch_add(1);
  __real__Z18solveTextbookModelRK13TextbookModelR13ExactSolution11ExactMethod(model, solution, method);
}

namespace {

using namespace batch_test;

TEST_F(BatchRunTest, ExactValuesOfReplicationsAreSolvedOnceInTheParent) {
  // Three device rates, four replications: three solves, not fifteen.
  const std::vector<std::string> args = {"--model", "textbook", "--exact", "--seed",    "1",
                                         "--from",  "20",       "--to",    "22",        "--max-events",
                                         "5000",    "--replications", "4", "--jobs", "2", "--out", "reps"};
  sharedCount()->store(0);
  std::string err;
  ASSERT_EQ(batch(args, err), 0) << err;
  EXPECT_EQ(sharedCount()->load(), 3) << "one solve per device rate";
  // Every replication still has the exact columns, from the parent's values.
  for (const char* folder : {"reps/rep-001", "reps/rep-004"}) {
    const auto rows = csvRows(std::string(folder) + "/results.csv");
    ASSERT_EQ(rows.size(), 4u) << folder;
    EXPECT_NE(std::find(rows[0].begin(), rows[0].end(), "M3exact"), rows[0].end()) << folder;
  }
  const auto alone = csvRows("reps/rep-001/results.csv");
  // The plain sweep solves its own: the same exact values, bit for bit.
  sharedCount()->store(0);
  ASSERT_EQ(batch({"--model", "textbook", "--exact", "--seed", "1", "--from", "20", "--to", "22", "--max-events",
                   "5000", "--out", "alone"},
                  err),
            0)
      << err;
  EXPECT_EQ(sharedCount()->load(), 3);
  const auto own = csvRows("alone/results.csv");
  ASSERT_EQ(own.size(), alone.size());
  ASSERT_EQ(own[0], alone[0]);
  const std::size_t first = std::find(own[0].begin(), own[0].end(), "P1exact") - own[0].begin();
  ASSERT_LT(first + 6, own[0].size() + 1);
  for (std::size_t row = 1; row < own.size(); ++row) {
    for (std::size_t column = first; column < first + 6; ++column) {
      EXPECT_EQ(own[row][column], alone[row][column]) << row << " " << own[0][column];
    }
  }
}

}  // namespace
