// The folder lock: one holder at a time, the holder named by its pid, the
// lock kept by a child that inherited it and dropped when the last holder
// ends, however it ends.
#include "platform/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/scratch_directory.h"

namespace {

// What a fresh process gets when it tries the lock: 0 taken, 1 held by
// `expectedHolder`, 2 held by another, 3 failed.
int tryInChild(const char* folder, pid_t expectedHolder) {
  const pid_t child = ::fork();
  if (child == 0) {
    FolderLock lock{};
    pid_t holder = 0;
    int error = 0;
    const FolderLockResult result = lockFolder(folder, lock, holder, error);
    ::_exit(result == FolderLockResult::taken ? 0
            : result == FolderLockResult::held ? (holder == expectedHolder ? 1 : 2)
                                                : 3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(FolderLockTest, OneHolderAtATimeNamedByItsPid) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("out", 0777), 0);
  FolderLock lock{};
  pid_t holder = 0;
  int error = 0;
  ASSERT_EQ(lockFolder("out", lock, holder, error), FolderLockResult::taken);
  EXPECT_EQ(tryInChild("out", ::getpid()), 1) << "a second run is refused and told who runs";
  ASSERT_EQ(::mkdir("other", 0777), 0);
  EXPECT_EQ(tryInChild("other", 0), 0) << "another folder is free";
  unlockFolder(lock);
  EXPECT_EQ(lock.fd, -1);
  EXPECT_EQ(tryInChild("out", 0), 0) << "free once given back";
  unlockFolder(lock);  // not held: nothing happens

  EXPECT_EQ(lockFolder("missing", lock, holder, error), FolderLockResult::failed);
  EXPECT_EQ(error, ENOENT);
}

TEST(FolderLockTest, AChildKeepsTheLockUntilItEndsByASignal) {
  ScratchDirectory scratch;
  ASSERT_EQ(::mkdir("out", 0777), 0);
  FolderLock lock{};
  pid_t holder = 0;
  int error = 0;
  ASSERT_EQ(lockFolder("out", lock, holder, error), FolderLockResult::taken);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // Holds the inherited descriptor until it is killed.
    char byte = 1;
    (void)::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  unlockFolder(lock);  // the parent's descriptor is closed, the child's is not
  EXPECT_EQ(tryInChild("out", ::getpid()), 1) << "still held, under the pid that took it";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(tryInChild("out", 0), 0) << "dropped with the last holder";
  ::close(ready[0]);
  ::close(ready[1]);
}
