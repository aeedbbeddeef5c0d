// Thumbnails by address: which addresses name a thumbnail, and that reading
// one never leaves the library's customer ".thumbs" folders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "temp_dir.h"
#include "thumb_files.h"

namespace korvu {
namespace {

using test::TempDir;
using test::writeFile;

TEST(ThumbAddress, NamesOneCustomerAndOnePngInIt) {
  struct Case {
    std::string rest;
    std::optional<std::pair<std::string, std::string>> name;
  };
  const Case cases[] = {
      {"Acme/logo.png", std::pair{"Acme", "logo.png"}},
      {"Zo%C3%AB%20%23%201/a%25b%3F.PNG", std::pair{"Zo\xC3\xAB # 1", "a%b?.PNG"}},
      {"Acme/..%2F..%2Fsecret.png", std::nullopt},  // an encoded "/" stays in the name and is refused
      {"..%2FOther/x.png", std::nullopt},
      {"../x.png", std::nullopt},
      {"%2E%2E/x.png", std::nullopt},
      {"./x.png", std::nullopt},
      {"Acme/sub/x.png", std::nullopt},
      {"Acme/a%5Cb.png", std::nullopt},
      {"Acme/a%00.png", std::nullopt},
      {"/x.png", std::nullopt},
      {"Acme/", std::nullopt},
      {"Acme", std::nullopt},
      {"Acme/.designs.json", std::nullopt},
      {"Acme/.png", std::pair{"Acme", ".png"}},
  };
  for (const auto& c : cases) {
    auto got = parseThumbAddress(c.rest);
    ASSERT_EQ(got.has_value(), c.name.has_value()) << c.rest;
    if (got) {
      EXPECT_EQ(got->customer, c.name->first) << c.rest;
      EXPECT_EQ(got->file, c.name->second) << c.rest;
    }
  }
}

TEST(ReadThumb, ServesOnlyRegularFilesReachedWithoutLinks) {
  TempDir dir;
  const std::string lib = dir / "Lib";
  writeFile(lib + "/Customers/Acme/.thumbs/logo.png", "PNG of logo");
  writeFile(lib + "/Customers/Acme/logo.png", "the design itself");
  writeFile(dir / "outside/.thumbs/x.png", "not the library's");
  writeFile(dir / "outside/x.png", "not the library's");
  namespace fs = std::filesystem;
  fs::create_directory_symlink(dir / "outside", lib + "/Customers/Linked");
  fs::create_directories(lib + "/Customers/ThumbsLink");
  fs::create_directory_symlink(dir / "outside/.thumbs", lib + "/Customers/ThumbsLink/.thumbs");
  fs::create_symlink(dir / "outside/x.png", lib + "/Customers/Acme/.thumbs/link.png");
  fs::create_directories(lib + "/Customers/Acme/.thumbs/folder.png");
  ASSERT_EQ(::mkfifo((lib + "/Customers/Acme/.thumbs/pipe.png").c_str(), 0600), 0);
  // A library reached through a link is still that library.
  fs::create_directory_symlink(lib, dir / "LibLink");

  auto logo = readThumb(lib, {"Acme", "logo.png"});
  ASSERT_TRUE(logo.ok()) << logo.error();
  EXPECT_EQ(*logo, "PNG of logo");
  auto viaLink = readThumb(dir / "LibLink", {"Acme", "logo.png"});
  ASSERT_TRUE(viaLink.ok()) << viaLink.error();
  EXPECT_EQ(*viaLink, "PNG of logo");

  const std::pair<std::string, ThumbName> refused[] = {
      {lib, {"Linked", "x.png"}},      // the customer folder is a link out
      {lib, {"ThumbsLink", "x.png"}},  // ".thumbs" is a link out
      {lib, {"Acme", "link.png"}},     // the thumbnail is a link out
      {lib, {"Acme", "folder.png"}},   // not a file
      {lib, {"Acme", "pipe.png"}},     // not a regular file (and never waited on)
      {lib, {"Acme", "missing.png"}}, {lib, {"Nobody", "logo.png"}},
      {"", {"Acme", "logo.png"}},  // no library served yet
  };
  for (const auto& [library, name] : refused) {
    auto r = readThumb(library, name);
    EXPECT_FALSE(r.ok()) << name.customer << "/" << name.file;
    EXPECT_EQ(r.error(), "Not found") << name.customer << "/" << name.file;
  }
}

}  // namespace
}  // namespace korvu
