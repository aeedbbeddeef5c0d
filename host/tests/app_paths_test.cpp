// app_paths: the folders record and the one-time carry-forward of settings.
#include <gtest/gtest.h>

#include "app_paths.h"
#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// A fresh temporary home for each test. `dir` has to stay the first member, since the others are
// initialised from it in declaration order.
struct Home {
  TempDir dir;
  std::string config = dir / ".config/com.korvu.gangsheet";
  std::string previous = dir / ".config/com.brimwick.duruzediruro";
  UserFolders folders{dir.path(), dir / "Documents", dir / ".config"};
};

TEST(AppPaths, RecordOfAFirstRunCreatesNothing) {
  Home h;
  auto p = app_paths(h.folders);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->defaultLibrary, h.dir / "Documents/DTF Gang Sheets");
  EXPECT_EQ(p->config, h.config);
  EXPECT_EQ(p->sep, "/");
  EXPECT_FALSE(exists(h.dir / ".config"));
  EXPECT_FALSE(exists(h.dir / "Documents"));
}

// Without a documents folder the library goes directly under home; with nothing set at all the
// call fails.
TEST(AppPaths, FallsBackToHomeAndFailsWithoutOne) {
  Home h;
  auto p = app_paths(UserFolders{h.dir.path(), std::nullopt, h.dir / ".config"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->defaultLibrary, h.dir / "DTF Gang Sheets");
  EXPECT_FALSE(app_paths(UserFolders{}).ok());
}

TEST(AppPaths, InvalidUtf8BecomesReplacementCharacters) {
  // \xE9 alone is a Latin-1 byte and not valid UTF-8, so each one comes out as EF BF BD, the
  // encoding of U+FFFD. The folders don't exist, so there is nothing to carry forward.
  auto p = app_paths(UserFolders{"/nonexistent/caf\xE9", std::nullopt, std::string("/nonexistent/caf\xE9/.config")});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->defaultLibrary, "/nonexistent/caf\xEF\xBF\xBD/DTF Gang Sheets");
  EXPECT_EQ(p->config, "/nonexistent/caf\xEF\xBF\xBD/.config/com.korvu.gangsheet");
}

TEST(AppPaths, CarriesBothFilesForwardByteForByte) {
  Home h;
  // The trailing \xFF is neither valid UTF-8 nor JSON, so the copy matches only if the bytes are
  // not parsed and re-encoded on the way.
  const std::string settings = "{\n  \"widthIn\": 22\n}\xFF";
  writeFile(h.previous + "/settings.json", settings);
  writeFile(h.previous + "/current-sheet.json", "{\"items\":[]}");
  ASSERT_TRUE(app_paths(h.folders).ok());
  EXPECT_EQ(readFile(h.config + "/settings.json"), settings);
  EXPECT_EQ(readFile(h.config + "/current-sheet.json"), "{\"items\":[]}");
  // The old files stay in place: they are copied, not moved.
  EXPECT_EQ(readFile(h.previous + "/settings.json"), settings);
  EXPECT_TRUE(exists(h.previous + "/current-sheet.json"));
}

TEST(AppPaths, CarryForwardCases) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> previous, config;  // files before
    std::vector<std::pair<std::string, std::string>> after;             // config files after
  };
  // settings.json decides: the old sheet goes along only when the old folder has settings and the
  // new one has none. A file already in the new folder keeps its content, which the last case
  // shows with "new sheet".
  const Case cases[] = {
      {"only settings in the previous folder", {{"settings.json", "old"}}, {}, {{"settings.json", "old"}}},
      {"current sheet alone is not carried", {{"current-sheet.json", "sheet"}}, {}, {}},
      {"new folder already has settings",
       {{"settings.json", "old"}, {"current-sheet.json", "sheet"}},
       {{"settings.json", "new"}},
       {{"settings.json", "new"}}},
      {"a sheet already in the new folder is not replaced",
       {{"settings.json", "old"}, {"current-sheet.json", "old sheet"}},
       {{"current-sheet.json", "new sheet"}},
       {{"settings.json", "old"}, {"current-sheet.json", "new sheet"}}},
  };
  for (const auto& c : cases) {
    Home h;
    for (const auto& [name, bytes] : c.previous) writeFile(h.previous + "/" + name, bytes);
    for (const auto& [name, bytes] : c.config) writeFile(h.config + "/" + name, bytes);
    ASSERT_TRUE(app_paths(h.folders).ok()) << c.what;
    std::vector<std::pair<std::string, std::string>> after;
    for (const char* name : {"current-sheet.json", "settings.json"})
      if (exists(h.config + "/" + name)) after.emplace_back(name, readFile(h.config + "/" + name));
    // Both lists are sorted, so the order in the table doesn't matter; the loop above looks at
    // just these two names.
    std::sort(after.begin(), after.end());
    auto want = c.after;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(after, want) << c.what;
  }
}

TEST(AppPaths, CarryForwardFailuresAreSilent) {
  Home h;
  writeFile(h.previous + "/settings.json", "old");
  // A regular file at the config path keeps the folder from being created, so the copy can't
  // succeed; the record still has to come back with that path.
  writeFile(h.dir / ".config/com.korvu.gangsheet", "a file where the folder should be");
  auto p = app_paths(h.folders);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->config, h.config);

  // A broken link in the previous folder counts as missing: nothing is carried.
  Home g;
  std::filesystem::create_directories(g.previous);
  std::filesystem::create_symlink(g.dir / "gone", g.previous + "/settings.json");
  ASSERT_TRUE(app_paths(g.folders).ok());
  // The new folder isn't created either when there is nothing to carry.
  EXPECT_FALSE(exists(g.config));
}

}  // namespace
}  // namespace korvu
