// Work in child processes: every piece runs once in its own process with
// its own copy of the parent's data, at most `jobs` at once and that many
// really at once, and every end (an exit status, a signal) is reported for
// the piece it belongs to.
#include "batch/replications/child_processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace {

// Counters shared between the test and its children.
struct Shared {
  std::atomic<int> running;
  std::atomic<int> mostRunning;
  std::atomic<int> started[16];
};

class ChildProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    shared = new (memory) Shared{};
  }
  void TearDown() override { ::munmap(shared, sizeof(Shared)); }
  Shared* shared = nullptr;
};

int processData = 0;  // each child changes its own copy

TEST_F(ChildProcessesTest, EachPieceRunsOnceAndItsStatusComesBack) {
  constexpr int kCount = 7;
  constexpr int kJobs = 3;
  std::map<int, ChildEnd> ends;
  runInChildren(
      kCount, kJobs,
      [&](int i) {
        processData += i;
        shared->started[i] += 1;
        const int now = ++shared->running;
        int most = shared->mostRunning;
        while (now > most && !shared->mostRunning.compare_exchange_weak(most, now)) {
        }
        // The first `kJobs` wait until all of them run at once: a runner
        // that ran them one after another would hang here (the guard ends
        // the wait and the count below fails).
        if (i <= kJobs) {
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (shared->mostRunning < kJobs && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        --shared->running;
        return processData == i ? 10 + i : 99;  // 99: the parent's data leaked in
      },
      [&](int i, const ChildEnd& end) {
        EXPECT_EQ(ends.count(i), 0u) << "piece " << i << " reported twice";
        ends[i] = end;
      });

  EXPECT_EQ(processData, 0) << "the parent's data is its own";
  EXPECT_EQ(shared->mostRunning, kJobs);
  ASSERT_EQ(ends.size(), static_cast<std::size_t>(kCount));
  for (int i = 1; i <= kCount; ++i) {
    EXPECT_EQ(shared->started[i], 1) << i;
    const ChildEnd& end = ends[i];
    EXPECT_TRUE(end.started && end.exited) << i;
    EXPECT_EQ(end.status, 10 + i) << i;
    EXPECT_FALSE(childSucceeded(end));
    EXPECT_EQ(childEndText(end), "exit status " + std::to_string(10 + i));
  }
}

TEST_F(ChildProcessesTest, ASignalAndASuccessAreToldApart) {
  std::map<int, ChildEnd> ends;
  runInChildren(
      2, 2,
      [](int i) {
        if (i == 2) ::raise(SIGKILL);
        return 0;
      },
      [&](int i, const ChildEnd& end) { ends[i] = end; });
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(childSucceeded(ends[1]));
  EXPECT_FALSE(childSucceeded(ends[2]));
  EXPECT_FALSE(ends[2].exited);
  EXPECT_EQ(ends[2].status, SIGKILL);
  EXPECT_EQ(childEndText(ends[2]).rfind("killed by signal 9", 0), 0u) << childEndText(ends[2]);
  EXPECT_EQ(childEndText(ChildEnd{false, false, 0, EAGAIN}).rfind("could not be started: ", 0), 0u);
}

// A parent killed while its children run takes them with it: the test
// process adopts the orphans (as their subreaper) and sees them end by
// SIGTERM rather than run on.
TEST_F(ChildProcessesTest, ChildrenEndWithTheirParent) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    runInChildren(
        2, 2,
        [&](int i) {
          shared->started[i] = ::getpid();
          ++shared->running;
          // Runs until something ends it (the guard keeps a failing
          // runner from leaving it behind for ever).
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (std::chrono::steady_clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return 0;
        },
        [](int, const ChildEnd&) {});
    ::_exit(0);
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (shared->running < 2 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(shared->running, 2);
  ::kill(parent, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  for (int i = 1; i <= 2; ++i) {
    const pid_t child = shared->started[i];
    ASSERT_EQ(::waitpid(child, &status, 0), child) << "child " << i << " was adopted by the test";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "child " << i << " status " << status;
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
