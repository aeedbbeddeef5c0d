// The guarded delete and the opener's refusals.
#include <gtest/gtest.h>

#include "disk.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::TempDir;
using test::writeFile;

// A library with one customer, an archived one, and a link leading out.
struct Library {
  // These members are initialised in the order they are declared and each builds on the one
  // before, so the order must stay.
  TempDir dir;
  std::string lib = dir / "Lib";
  std::string customers = lib + "/Customers";
  // The targets are written before the links to them. Escape is a link to a folder and linked.png
  // a link to a file, and both lead out of the library, so a check that looks only at the path's
  // text would take them for insiders.
  Library() {
    writeFile(customers + "/Bob/Tiger.PNG", "png");
    writeFile(customers + "/Bob/.thumbs/Tiger.png", "thumb");
    writeFile(customers + "/Bob/.designs.json", "{}");
    writeFile(customers + "/Bob/notes.txt", "n");
    writeFile(customers + "/Bob/sub/deep.png", "d");
    writeFile(customers + "/.archived/Old/a.png", "a");
    writeFile(dir / "Outside/keep.png", "keep");
    std::filesystem::create_directory_symlink(dir / "Outside", customers + "/Escape");
    std::filesystem::create_symlink(dir / "Outside/keep.png", customers + "/Bob/linked.png");
  }
};

TEST(DeletePath, RefusesEverythingButCustomersDesignsAndThumbnails) {
  Library l;
  // Used for items that do lie inside Customers, or are that folder, but are not of a kind that
  // may go. Items whose real place is elsewhere get the other text.
  const std::string onlyThese = ": only a customer folder or a design can be deleted";
  struct Case {
    std::string path;
    std::string library;
    std::string error;
  };
  // The order of the checks shows here: in the first case both the library and the item are
  // missing, and the library is reported. Links and .. are resolved before the place is judged, so
  // Bob/../.. counts as the library folder itself and linked.png as the file outside.
  const Case cases[] = {
      {l.customers + "/Bob/a.png", l.dir / "NoLib", "The library folder isn't there (" + (l.dir / "NoLib") + ")"},
      {l.customers + "/Bob/nope.png", l.lib, l.customers + "/Bob/nope.png isn't there"},
      {l.customers, l.lib, "Refusing to delete " + l.customers + onlyThese},
      {l.customers + "/.archived", l.lib, "Refusing to delete " + l.customers + "/.archived" + onlyThese},
      {l.customers + "/.archived/Old", l.lib, "Refusing to delete " + l.customers + "/.archived/Old" + onlyThese},
      {l.customers + "/.archived/Old/a.png", l.lib,
       "Refusing to delete " + l.customers + "/.archived/Old/a.png" + onlyThese},
      {l.customers + "/Bob/.designs.json", l.lib,
       "Refusing to delete " + l.customers + "/Bob/.designs.json" + onlyThese},
      {l.customers + "/Bob/notes.txt", l.lib, "Refusing to delete " + l.customers + "/Bob/notes.txt" + onlyThese},
      {l.customers + "/Bob/sub", l.lib, "Refusing to delete " + l.customers + "/Bob/sub" + onlyThese},
      {l.customers + "/Bob/sub/deep.png", l.lib, "Refusing to delete " + l.customers + "/Bob/sub/deep.png" + onlyThese},
      {l.lib, l.lib, "Refusing to delete " + l.lib + ": it isn't inside the library's Customers folder"},
      {l.customers + "/Escape", l.lib,
       "Refusing to delete " + l.customers + "/Escape: it isn't inside the library's Customers folder"},
      {l.customers + "/Escape/keep.png", l.lib,
       "Refusing to delete " + l.customers + "/Escape/keep.png: it isn't inside the library's Customers folder"},
      {l.customers + "/Bob/linked.png", l.lib,
       "Refusing to delete " + l.customers + "/Bob/linked.png: it isn't inside the library's Customers folder"},
      {l.customers + "/Bob/../..", l.lib,
       "Refusing to delete " + l.customers + "/Bob/../..: it isn't inside the library's Customers folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(delete_path(c.path, c.library).error(), c.error) << c.path;
  // An error text alone would not prove that nothing was removed, so one file behind the link and
  // one archived design are looked up afterwards.
  EXPECT_TRUE(exists(l.dir / "Outside/keep.png"));
  EXPECT_TRUE(exists(l.customers + "/.archived/Old/a.png"));
}

TEST(DeletePath, DeletesADesignItsThumbnailAndACustomerWithoutFollowingLinks) {
  Library l;
  // The upper-case extension counts as a PNG too.
  ASSERT_TRUE(delete_path(l.customers + "/Bob/Tiger.PNG", l.lib).ok());
  EXPECT_FALSE(exists(l.customers + "/Bob/Tiger.PNG"));
  // A thumbnail may go although it lies in a hidden folder one level deeper, where
  // .archived/Old/a.png is refused.
  ASSERT_TRUE(delete_path(l.customers + "/Bob/.thumbs/Tiger.png", l.lib).ok());
  EXPECT_FALSE(exists(l.customers + "/Bob/.thumbs/Tiger.png"));
  // The library path may itself carry a trailing slash.
  ASSERT_TRUE(delete_path(l.customers + "/Bob", l.lib + "/").ok());
  // The folder goes with everything still in it, including notes.txt and sub, which can't be
  // deleted one by one.
  EXPECT_FALSE(exists(l.customers + "/Bob"));
  EXPECT_TRUE(exists(l.dir / "Outside/keep.png"));  // Bob/linked.png was a link: removed, not followed
}

// Records what it is asked to open or show instead of starting anything. With broken set it fails
// and records nothing, which stands for a program that can't be started.
class FakeLauncher : public Launcher {
 public:
  std::vector<std::string> opened, revealed;
  bool broken = false;
  Result<Done> open(const std::string& p) override {
    if (broken) return fail("No such file or directory (os error 2)");
    opened.push_back(p);
    return Done{};
  }
  Result<Done> reveal(const std::string& p) override {
    if (broken) return fail("No such file or directory (os error 2)");
    revealed.push_back(p);
    return Done{};
  }
};

TEST(OpenPath, OnlyFoldersAndPngFiles) {
  TempDir dir;
  writeFile(dir / "Sheet.PNG", "x");
  writeFile(dir / "notes.txt", "x");
  // A file called just png, without a dot, to show that the extension counts and not the last
  // letters of the name.
  writeFile(dir / "png", "x");
  // The mixed case is deliberate: Tool.App must be recognised as an application although it is an
  // ordinary folder on disk.
  std::filesystem::create_directories(dir / "Tool.App");
  std::filesystem::create_directories(dir / "Order Sheets");
  // A name that is nothing but .app has no stem, so it counts as a hidden folder and may be
  // opened.
  std::filesystem::create_directories(dir / ".app");
  std::filesystem::create_directories(dir / "folder.png");
  std::filesystem::create_symlink(dir / "Sheet.PNG", dir / "link.png");

  FakeLauncher launcher;
  const auto refused = [&](const std::string& p) {
    return "Only folders and PNG files can be opened from here (" + p + ")";
  };
  struct Case {
    std::string path;
    std::string error;
  };
  // An empty error means the item was opened. A trailing /. or /./ must not hide the application's
  // name from the check, yet the same ending on an ordinary folder does no harm. The link to a PNG
  // is accepted as well.
  const Case cases[] = {
      {dir / "Sheet.PNG", ""},
      {dir / "link.png", ""},
      {dir / "Order Sheets", ""},
      {dir / ".app", ""},
      {dir / "folder.png", ""},
      {dir / "Tool.App", refused(dir / "Tool.App")},
      {dir / "Tool.App/.", refused(dir / "Tool.App/.")},
      {dir / "Tool.App/./", refused(dir / "Tool.App/./")},
      {dir / "Order Sheets/.", ""},
      {dir / "notes.txt", refused(dir / "notes.txt")},
      {dir / "png", refused(dir / "png")},
      {dir / "nope.png", dir / "nope.png" + " isn't there"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_path(c.path, launcher).error(), c.error) << c.path;
  // Matches the six cases above with an empty error, so no refused path reached the launcher.
  EXPECT_EQ(launcher.opened.size(), 6u);

  // Set only after the count, since from here on the launcher fails and its reason has to appear
  // in the message.
  launcher.broken = true;
  EXPECT_EQ(open_path(dir / "Sheet.PNG", launcher).error(),
            "Can't open " + (dir / "Sheet.PNG") + ": No such file or directory (os error 2)");
}

TEST(RevealPath, NeedsTheItemAndReportsAFailedStart) {
  TempDir dir;
  writeFile(dir / "GS-1.png", "x");
  FakeLauncher launcher;
  EXPECT_EQ(reveal_path(dir / "nope", launcher).error(), dir / "nope" + " isn't there");
  ASSERT_TRUE(reveal_path(dir / "GS-1.png", launcher).ok());
  // One entry only: the missing item was turned away before the launcher was called.
  EXPECT_EQ(launcher.revealed, std::vector<std::string>{dir / "GS-1.png"});
  // The item still exists, so this failure comes from the launcher and gets the "Can't show" text
  // instead of "isn't there".
  launcher.broken = true;
  EXPECT_EQ(reveal_path(dir / "GS-1.png", launcher).error(),
            "Can't show " + (dir / "GS-1.png") + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvu
