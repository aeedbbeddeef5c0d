// list_dir, exists, read_bytes, read_head and read_text on real folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::TempDir;
using test::writeFile;

TEST(ListDir, MissingFolderIsEmptyAndAFileIsRefused) {
  TempDir dir;
  // A folder that isn't there is a success with no entries, so callers need no check beforehand. A
  // file in its place is an error.
  auto missing = list_dir(dir / "nope");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->empty());

  writeFile(dir / "file.png", "x");
  auto file = list_dir(dir / "file.png");
  ASSERT_FALSE(file.ok());
  EXPECT_EQ(file.error(), "Can't read " + (dir / "file.png") + ": Not a directory (os error 20)");
}

TEST(ListDir, ListsEntriesThemselvesHiddenNamesIncluded) {
  TempDir dir;
  writeFile(dir / "lib/a.png", std::string(1234, 'a'));
  writeFile(dir / "lib/.designs.json", "{}");
  std::filesystem::create_directories(dir / "lib/.thumbs");
  std::filesystem::create_directories(dir / "elsewhere");
  // The link leads to a real folder and is still expected with is_dir false, because entries are
  // described themselves and not what they point to. The broken link is listed as well, not
  // skipped.
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "lib/link");
  std::filesystem::create_symlink(dir / "gone", dir / "lib/broken");

  auto entries = list_dir(dir / "lib");
  ASSERT_TRUE(entries.ok()) << entries.error();
  // Directory order is not fixed, so the entries are sorted first. By byte value the dot comes
  // before the letters, which puts a.png at index 2, where it is picked up below.
  std::sort(entries->begin(), entries->end(), [](auto& a, auto& b) { return a.name < b.name; });
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& e : *entries) seen.emplace_back(e.name, e.is_dir);
  const std::vector<std::pair<std::string, bool>> want = {
      {".designs.json", false}, {".thumbs", true}, {"a.png", false}, {"broken", false}, {"link", false}};
  EXPECT_EQ(seen, want);
  const auto& png = (*entries)[2];
  EXPECT_EQ(png.size, 1234u);
  // Today's time in seconds is about 1.7 thousand million, far below this bound, so a value in the
  // wrong unit fails.
  EXPECT_GT(png.modified, 1600000000000u);  // milliseconds, not seconds
}

TEST(ListDir, NonUtf8NamesBecomeReplacementCharacters) {
  TempDir dir;
  // E9 alone is not valid UTF-8. The disk must accept such a name, as Linux file systems commonly
  // do.
  writeFile(dir / "caf\xE9.png", "x");
  auto entries = list_dir(dir.path());
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  // EF BF BD is U+FFFD in UTF-8: one replacement character for the one bad byte.
  EXPECT_EQ((*entries)[0].name, "caf\xEF\xBF\xBD.png");
}

TEST(Exists, FollowsLinks) {
  TempDir dir;
  writeFile(dir / "f", "x");
  std::filesystem::create_symlink(dir / "f", dir / "good");
  std::filesystem::create_symlink(dir / "gone", dir / "broken");
  EXPECT_TRUE(exists(dir / "f"));
  EXPECT_TRUE(exists(dir / "good"));
  EXPECT_TRUE(exists(dir.path()));
  // The link itself is there, but its target is not, and the target decides. list_dir would still
  // show this entry.
  EXPECT_FALSE(exists(dir / "broken"));
  EXPECT_FALSE(exists(dir / "nope"));
}

TEST(ReadHead, ReadsAtMostOneMebibyte) {
  TempDir dir;
  std::string small(100, 's');
  std::string big(3 * 1048576, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i >> 12 shifts each 4096-byte block by one against
  // the block before, so block 0 starts with 0 and block 1 with 1, and a block read twice or left
  // out is noticed.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 12));
  writeFile(dir / "small", small);
  writeFile(dir / "big", big);

  struct Case {
    std::string file;
    uint64_t len;
    std::string want;
  };
  // A length beyond the file gives the whole file, and 0 gives an empty result without an error.
  // Anything above 1048576 is cut to that, and the largest 64-bit value must not overflow on the
  // way.
  const Case cases[] = {
      {"small", 65536, small},
      {"small", 10, small.substr(0, 10)},
      {"small", 0, ""},
      {"big", 5000000, big.substr(0, 1048576)},
      {"big", UINT64_MAX, big.substr(0, 1048576)},
  };
  for (const auto& c : cases) {
    auto head = read_head(dir / c.file, c.len);
    ASSERT_TRUE(head.ok()) << head.error();
    EXPECT_EQ(*head, c.want) << c.file << " " << c.len;
  }
  auto missing = read_head(dir / "nope", 10);
  EXPECT_EQ(missing.error(), "Can't read " + (dir / "nope") + ": No such file or directory (os error 2)");
}

TEST(ReadBytes, WholeFileOrTheSystemsReason) {
  TempDir dir;
  // Two MiB and 17 bytes, past read_head's limit and not a round block size, with a zero byte near
  // the start that must not end the content.
  std::string bytes(2 * 1048576 + 17, 'b');
  bytes[5] = '\0';
  writeFile(dir / "f", bytes);
  auto whole = read_bytes(dir / "f");
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(*whole, bytes);
  EXPECT_EQ(read_bytes(dir.path()).error(), "Can't read " + dir.path() + ": Is a directory (os error 21)");
  EXPECT_EQ(read_bytes(dir / "nope").error(),
            "Can't read " + (dir / "nope") + ": No such file or directory (os error 2)");
}

TEST(ReadText, MissingIsNoneFoldersAndInvalidUtf8AreRefused) {
  TempDir dir;
  writeFile(dir / "ok.json", "{\"name\":\"Zo\xC3\xAB\"}");
  // C3 opens a two-byte character, but 28 is a plain bracket and can't complete it, so the text is
  // refused and not repaired, unlike a file name in list_dir.
  writeFile(dir / "bad.json", "{\"a\":\"\xC3\x28\"}");

  auto ok = read_text(dir / "ok.json");
  ASSERT_TRUE(ok.ok());
  // The result holds an optional inside: a missing file is a success without a value, so it can be
  // told apart from a file that is there but can't be read.
  EXPECT_EQ(ok->value(), "{\"name\":\"Zo\xC3\xAB\"}");

  auto missing = read_text(dir / "nope.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());

  EXPECT_EQ(read_text(dir / "bad.json").error(),
            "Can't read " + (dir / "bad.json") + ": stream did not contain valid UTF-8");
  EXPECT_EQ(read_text(dir.path()).error(), "Can't read " + dir.path() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace korvu
