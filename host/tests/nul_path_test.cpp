// A path holding a NUL byte (a JSON "\u0000", or "%00" in a write_bytes
// header) names no file. The system reads a path only up to its first NUL, so
// passing it on would read, write or delete the file named by the part before.
#include <gtest/gtest.h>

#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Runs the disk calls on paths whose part before the NUL names a real file or folder, so a path
// cut short there would hit something that exists. The calls happen while the table of cases is
// built, each leaving its error text for the loop to compare. The closing checks then look at the
// folder and the launcher for side effects.
const std::string kNul = "file name contained an unexpected NUL byte";

// Counts calls and reports success, so a path that got through shows up in started.
class NoLauncher : public Launcher {
 public:
  int started = 0;
  Result<Done> open(const std::string&) override { return ++started, Done{}; }
  Result<Done> reveal(const std::string&) override { return ++started, Done{}; }
};

TEST(NulInPath, NamesNoFileAndNeverReachesTheFileBeforeIt) {
  TempDir dir;
  const std::string lib = dir / "Lib";
  const std::string bob = lib + "/Customers/Bob";
  const std::string file = bob + "/a.png";
  writeFile(file, "old");
  // Built by count because a "\0" literal would append nothing: it ends at its first NUL. Cut at
  // the NUL, this path is Bob/a.png, which holds "old".
  const std::string nulFile = file + std::string(1, '\0') + "x.png";
  const std::string nulFolder = bob + std::string(1, '\0') + "x";
  const RetryPauses quick{std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  NoLauncher launcher;

  EXPECT_FALSE(exists(nulFile));
  // Success with an empty list; Bob itself would list a.png.
  EXPECT_TRUE(list_dir(nulFolder)->empty());
  EXPECT_FALSE(read_text(nulFile)->has_value());

  struct Case {
    const char* what;
    std::string error;
    std::string expected;
  };
  // Initialisers run top to bottom, so these calls share one folder, and a.png must survive each
  // for the later ones to mean anything.
  const Case cases[] = {
      {"read_bytes", read_bytes(nulFile).error(), "Can't read " + nulFile + ": " + kNul},
      {"read_head", read_head(nulFile, 10).error(), "Can't read " + nulFile + ": " + kNul},
      {"make_dir", make_dir(nulFolder).error(), "Can't make the folder " + nulFolder + ": " + kNul},
      {"write in folder", safe_write(nulFolder + "/b.png", "new", false, quick).error(),
       "Can't make the folder " + nulFolder + ": " + kNul},
      {"write", safe_write(nulFile, "new", false, quick).error(), "Can't write " + nulFile + ": " + kNul},
      {"write new-only", safe_write(nulFile, "new", true, quick).error(), "Can't write " + nulFile + ": " + kNul},
      {"copy from", copy_file(nulFile, bob + "/c.png", quick).error(), "Can't copy " + nulFile + ": " + kNul},
      {"copy to", copy_file(file, nulFile, quick).error(), "Can't copy " + file + ": " + kNul},
      {"rename", rename_path(file, nulFile, quick).error(),
       "Can't rename " + file + ": " + kNul + ". Close any window showing that folder and try again."},
      {"delete", delete_path(nulFile, lib).error(), nulFile + " isn't there"},
      {"delete library", delete_path(file, lib + std::string(1, '\0')).error(),
       "The library folder isn't there (" + lib + std::string(1, '\0') + ")"},
      {"open", open_path(nulFile, launcher).error(), nulFile + " isn't there"},
      {"reveal", reveal_path(nulFile, launcher).error(), nulFile + " isn't there"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;

  // Still "old" means a.png was neither overwritten with "new", renamed nor deleted.
  EXPECT_EQ(readFile(file), "old");
  EXPECT_FALSE(exists(bob + "/c.png"));
  EXPECT_EQ(test::partFiles(bob), 0);
  EXPECT_EQ(launcher.started, 0);
}

}  // namespace
}  // namespace korvu
