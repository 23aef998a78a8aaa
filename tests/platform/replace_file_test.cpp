// Replacing a file through a temporary file of its own: the new content
// whole, links at either name never followed, and failures that leave the
// old file as it was and no temporary file behind.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_size_limit.h"
#include "support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// The names in the current folder, sorted.
std::vector<std::string> names() {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(".")) found.push_back(entry.path().filename().string());
  std::sort(found.begin(), found.end());
  return found;
}

bool replace(const char* path, const std::string& text, FileFault& fault) {
  return replaceFile(path, text.data(), text.size(), fault);
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  ScratchDirectory folder;
  FileFault fault{};
};

TEST_F(ReplaceFileTest, NewContentWholeAndNothingElseLeft) {
  ScratchDirectory::write("data", std::string(5000, 'x'));  // longer than the new content
  ASSERT_TRUE(replace("data", "new", fault));
  EXPECT_EQ(ScratchDirectory::read("data"), "new");
  ASSERT_TRUE(replace("fresh", "", fault));  // a file that was not there, and empty content
  EXPECT_EQ(names(), (std::vector<std::string>{"data", "fresh"}));
  ASSERT_TRUE(replace("./data", "again", fault));  // a name with its folder
  EXPECT_EQ(ScratchDirectory::read("data"), "again");
}

// Streamed in pieces, two replacements at once: each file whole once
// finished, nothing before; one given up leaves the old file; the
// signal-time removal takes every temporary file still under way.
TEST_F(ReplaceFileTest, StreamedPiecesAndSeveralAtOnce) {
  ScratchDirectory::write("a", "old a");
  ScratchDirectory::write("b", "old b");
  FileReplacement a, b;
  ASSERT_TRUE(beginReplacement("a", a, fault));
  ASSERT_TRUE(beginReplacement("b", b, fault));
  ASSERT_TRUE(writeReplacement(a, "new ", 4, fault));
  ASSERT_TRUE(writeReplacement(b, "gone", 4, fault));
  ASSERT_TRUE(writeReplacement(a, "a", 1, fault));
  EXPECT_EQ(ScratchDirectory::read("a"), "old a") << "nothing replaced before the finish";
  ASSERT_TRUE(finishReplacement(a, fault));
  abandonReplacement(b);
  abandonReplacement(b);  // a second call removes nothing
  EXPECT_EQ(ScratchDirectory::read("a"), "new a");
  EXPECT_EQ(ScratchDirectory::read("b"), "old b");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));

  FileReplacement c, d;
  ASSERT_TRUE(beginReplacement("c", c, fault));
  ASSERT_TRUE(beginReplacement("d", d, fault));
  EXPECT_EQ(names().size(), 4u);
  removePendingTemporaryFiles();
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(finishReplacement(c, fault)) << "its temporary file was removed";
  abandonReplacement(d);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

// Links planted at the temporary-looking name and at the name itself, both
// pointing at a file elsewhere: that file is never written.
TEST_F(ReplaceFileTest, PlantedLinksNeverRedirectTheWrite) {
  ScratchDirectory elsewhere;  // now the current folder; the links point into it
  ScratchDirectory::write("victim", "keep");
  const fs::path victim = elsewhere.path() / "victim";
  fs::current_path(folder.path());
  fs::create_symlink(victim, "data.tmp");
  fs::create_symlink(victim, "data");
  ASSERT_TRUE(replace("data", "new", fault));
  EXPECT_FALSE(fs::is_symlink("data"));  // the link is replaced, not followed
  EXPECT_EQ(ScratchDirectory::read("data"), "new");
  EXPECT_EQ(ScratchDirectory::read(victim.c_str()), "keep");
  EXPECT_TRUE(fs::is_symlink("data.tmp"));
}

TEST_F(ReplaceFileTest, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  ScratchDirectory::write("data", "old");
  fs::create_directory("folder");
  {
    FileSizeLimit limit(2);  // the disk fills after two bytes
    EXPECT_FALSE(replace("data", "new content", fault));
  }
  EXPECT_EQ(fault.error, EFBIG);
  EXPECT_STREQ(fault.operation, "write");
  EXPECT_EQ(ScratchDirectory::read("data"), "old");

  EXPECT_FALSE(replace("folder", "new", fault));  // a folder cannot be replaced by a file
  EXPECT_EQ(fault.error, EISDIR);
  EXPECT_STREQ(fault.operation, "replace");

  EXPECT_FALSE(replace("missing/data", "new", fault));  // no folder to create it in
  EXPECT_EQ(fault.error, ENOENT);
  EXPECT_STREQ(fault.operation, "create a temporary file for");

  EXPECT_EQ(names(), (std::vector<std::string>{"data", "folder"}));
  EXPECT_TRUE(fs::is_empty("folder"));
}

// A program ended by a signal while it writes removes the temporary file
// from its handler. Here the signal comes from the disk filling up in the
// middle of the write, and the handler ends the program at once.
void removeAndExit(int) {
  removePendingTemporaryFiles();
  ::_exit(42);
}

TEST_F(ReplaceFileTest, SignalHandlerRemovesTheTemporaryFile) {
  ScratchDirectory::write("data", "old");
  removePendingTemporaryFiles();  // nothing under way: nothing is removed
  EXPECT_EXIT(
      {
        FileSizeLimit limit(2);
        std::signal(SIGXFSZ, removeAndExit);
        FileFault fault{};
        replace("data", "new content", fault);
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(names(), (std::vector<std::string>{"data"}));
  EXPECT_EQ(ScratchDirectory::read("data"), "old");
}

}  // namespace
