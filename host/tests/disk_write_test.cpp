// make_dir, the safe write, copy_file and rename_path.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using namespace std::chrono_literals;
using test::partFiles;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The first pause is for saving and the second for renaming, as the timed tests below show. Both
// are short so that failing cases finish quickly.
constexpr RetryPauses kQuick{1ms, 5ms};

TEST(MakeDir, MakesEveryMissingFolderAndAcceptsAnExistingOne) {
  TempDir dir;
  ASSERT_TRUE(make_dir(dir / "a/b/c").ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(make_dir(dir / "a/b").ok());

  writeFile(dir / "file", "x");
  // A file that holds the name itself gives "File exists", while a file further up the path gives
  // "Not a directory".
  EXPECT_EQ(make_dir(dir / "file").error(), "Can't make the folder " + (dir / "file") + ": File exists (os error 17)");
  EXPECT_EQ(make_dir(dir / "file/sub").error(),
            "Can't make the folder " + (dir / "file/sub") + ": Not a directory (os error 20)");
}

TEST(SafeWrite, NewOnlyRefusesAnExistingNameAndLeavesItAlone) {
  TempDir dir;
  writeFile(dir / "GS-1.json", "old");
  auto r = safe_write(dir / "GS-1.json", "new", true, kQuick);
  EXPECT_EQ(r.error(), "exists:" + (dir / "GS-1.json") + " is already there");
  EXPECT_EQ(readFile(dir / "GS-1.json"), "old");
  // The refusal must also clear away the temporary file, if one was written beside the target.
  EXPECT_EQ(partFiles(dir.path()), 0);

  // A broken link holds the name too: new-only never writes through or over it.
  std::filesystem::create_symlink(dir / "gone", dir / "link.json");
  EXPECT_EQ(safe_write(dir / "link.json", "new", true, kQuick).error(),
            "exists:" + (dir / "link.json") + " is already there");
  // exists follows links, so this would turn true if the write had gone through the link and
  // created its target.
  EXPECT_FALSE(exists(dir / "gone"));
  EXPECT_EQ(partFiles(dir.path()), 0);
}

TEST(SafeWrite, ReplacesWholeAndMakesTheFolders) {
  TempDir dir;
  const std::string target = dir / "Config/com.korvu.gangsheet/settings.json";
  // The long text goes first, so the short one that follows would show leftover bytes at its end
  // if the file were overwritten in place. The folders don't exist yet and are made by the write.
  ASSERT_TRUE(safe_write(target, std::string(100000, 'a'), false, kQuick).ok());
  ASSERT_TRUE(safe_write(target, "short", false, kQuick).ok());
  EXPECT_EQ(readFile(target), "short");
  ASSERT_TRUE(safe_write(dir / "fresh.png", "png", true, kQuick).ok());
  EXPECT_EQ(readFile(dir / "fresh.png"), "png");
  EXPECT_EQ(partFiles(dir / "Config/com.korvu.gangsheet"), 0);
  EXPECT_EQ(partFiles(dir.path()), 0);
}

TEST(SafeWrite, ReadersSeeOldOrNewNeverAMix) {
  TempDir dir;
  const std::string target = dir / "current-sheet.json";
  // Different letters and lengths, so an empty, cut-off or mixed read equals neither of them.
  const std::string a(300000, 'a'), b(200000, 'b');
  // Written before the reader starts, otherwise a read of the missing file would be counted as
  // bad.
  ASSERT_TRUE(safe_write(target, a, false).ok());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = readFile(target);
      if (seen != a && seen != b) ++bad;
    }
  });
  // Starts with b while a is on disk, so every one of the 200 writes really changes the content
  // under the reader.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(safe_write(target, i % 2 ? a : b, false).ok());
  // Must come before the join, because the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST(SafeWrite, ParentThatIsAFileCannotBeMade) {
  TempDir dir;
  writeFile(dir / "Customers", "not a folder");
  // The error names the folder that could not be made, not the file that was to be written.
  EXPECT_EQ(safe_write(dir / "Customers/Bob/a.png", "x", true, kQuick).error(),
            "Can't make the folder " + (dir / "Customers/Bob") + ": Not a directory (os error 20)");
}

TEST(SafeWrite, TemporaryFileThatCannotBeMadeFailsAsCantWrite) {
  TempDir dir;
  // The name fits, but ".<name>.<pid>-<ns>.part" beside it does not.
  const std::string target = dir / (std::string(240, 'n') + ".json");
  EXPECT_EQ(safe_write(target, "x", false, kQuick).error(),
            "Can't write " + target + ": File name too long (os error 36)");
  EXPECT_FALSE(exists(target));
}

TEST(SafeWrite, FolderInTheWayFailsToSaveAfterTheRetries) {
  TempDir dir;
  // A folder with something in it, so the final rename can't replace it.
  std::filesystem::create_directories(dir / "taken.json/inside");
  const auto start = std::chrono::steady_clock::now();
  auto r = safe_write(dir / "taken.json", "x", false, RetryPauses{4ms, 1ms});
  // Nine pauses of 4 ms are 36 ms. The rename pause is set to 1 ms here, so using that one by
  // mistake would most likely fall short.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 9 * 4ms);  // every attempt was made
  EXPECT_EQ(r.error(), "Can't save " + (dir / "taken.json") + ": Is a directory (os error 21)");
  EXPECT_EQ(partFiles(dir.path()), 0);
}

TEST(CopyFile, NeverReplacesAndKeepsPermissions) {
  TempDir dir;
  writeFile(dir / "GS-1.png", "sheet");
  ::chmod((dir / "GS-1.png").c_str(), 0640);
  writeFile(dir / "hot/GS-1.png", "other");

  // copy_file says "already exists" where safe_write says "is already there"; the "exists:" in
  // front is the same for both.
  EXPECT_EQ(copy_file(dir / "GS-1.png", dir / "hot/GS-1.png", kQuick).error(),
            "exists:" + (dir / "hot/GS-1.png") + " already exists");
  EXPECT_EQ(readFile(dir / "hot/GS-1.png"), "other");

  // The folder hot/new is not there yet, so the copy has to make it.
  ASSERT_TRUE(copy_file(dir / "GS-1.png", dir / "hot/new/GS-1 (2).png", kQuick).ok());
  EXPECT_EQ(readFile(dir / "hot/new/GS-1 (2).png"), "sheet");
  struct stat st{};
  ::stat((dir / "hot/new/GS-1 (2).png").c_str(), &st);
  // The mask drops the file type bits. 0640 was set on the source because a new file would
  // commonly get 0644, so a copy that ignored the mode would be noticed.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(partFiles(dir / "hot/new"), 0);
}

TEST(CopyFile, MissingOrFolderSourceIsCantCopy) {
  TempDir dir;
  EXPECT_EQ(copy_file(dir / "nope.png", dir / "to.png", kQuick).error(),
            "Can't copy " + (dir / "nope.png") + ": No such file or directory (os error 2)");
  // A folder passes the check for existence but is no regular file, so it gets a reason of its own
  // instead of a system error.
  std::filesystem::create_directories(dir / "folder");
  EXPECT_EQ(
      copy_file(dir / "folder", dir / "to.png", kQuick).error(),
      "Can't copy " + (dir / "folder") + ": the source path is neither a regular file nor a symlink to a regular file");
  // Neither failure may leave an empty target or a temporary behind.
  EXPECT_FALSE(exists(dir / "to.png"));
  EXPECT_EQ(partFiles(dir.path()), 0);
}

TEST(RenamePath, RefusesAnotherExistingNameAtOnce) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Bob");
  std::filesystem::create_directories(dir / "Ann");
  // The long rename pause makes a needless retry visible, as each one would hold the test up for a
  // second.
  EXPECT_EQ(rename_path(dir / "Bob", dir / "Ann", RetryPauses{1ms, 1s}).error(), dir / "Ann" + " already exists");
  EXPECT_TRUE(exists(dir / "Bob"));
}

TEST(RenamePath, CaseOnlyChangeGoesAheadEvenWhenTheTargetExists) {
  TempDir dir;
  writeFile(dir / "zoë/a.png", "x");
  // On a disk that tells case apart these are two folders, and the rename works because this one
  // is empty. The names differ in ë and Ë, so comparing ASCII letters alone would not see them as
  // the same.
  std::filesystem::create_directories(dir / "ZOË");  // what a case-ignoring disk reports as "there"
  ASSERT_TRUE(rename_path(dir / "zoë", dir / "ZOË", kQuick).ok());
  EXPECT_FALSE(exists(dir / "zoë"));
  EXPECT_EQ(readFile(dir / "ZOË/a.png"), "x");
}

TEST(RenamePath, MissingSourceFailsAfterEveryAttempt) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  auto r = rename_path(dir / "gone", dir / "new", RetryPauses{1ms, 5ms});
  // Fourteen pauses of 5 ms are 70 ms; the second value is the one used for renaming. The missing
  // source is not reported at once, because it might still turn up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 14 * 5ms);
  EXPECT_EQ(r.error(),
            "Can't rename " + (dir / "gone") +
                ": No such file or directory (os error 2). Close any window showing that folder and try again.");
}

TEST(RenamePath, ARetryCatchesASourceThatAppearsLater) {
  TempDir dir;
  // The file appears after about 30 ms. With 20 ms between attempts the first ones fail and a
  // later one finds it, well before the 14 pauses, 280 ms in all, have run out.
  std::thread late([&] {
    std::this_thread::sleep_for(30ms);
    writeFile(dir / "late.png", "x");
  });
  auto r = rename_path(dir / "late.png", dir / "moved.png", RetryPauses{1ms, 20ms});
  // Joined before the assertion, because a failing ASSERT returns at once and destroying a thread
  // that is still joinable ends the whole program.
  late.join();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(readFile(dir / "moved.png"), "x");
}

}  // namespace
}  // namespace korvu
