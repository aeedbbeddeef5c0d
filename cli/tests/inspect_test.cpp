// korvu-cli inspect, run as a program on fixtures made here: what it prints,
// the thumbnail it writes, and how it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "png_reader.h"
#include "png_writer.h"

namespace {

namespace fs = std::filesystem;

// What one run left behind; status stays -1 when the command was ended by a signal instead of
// exiting.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that can't be opened reads as an empty string, so a missing thumbnail shows up later as a
// decoding failure.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a fresh folder, removed with everything in it afterwards.
class CliInspect : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "korvu-cli-XXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string at(const std::string& rel) const { return dir_ + "/" + rel; }
  // The temporary stream closes at the end of the statement, so the bytes are on file before a
  // program is run on them.
  void write(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    std::ofstream(at(rel), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The shell splits args, so callers put single quotes around each path. popen pipes only
  // standard output; standard error goes through a file that each run overwrites.
  CliRun run(const std::string& args) const {
    const std::string err = at("stderr.txt");
    const std::string cmd = std::string("'") + KORVU_CLI + "' inspect " + args + " 2>'" + err + "'";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Read only after pclose has waited for the command, when its messages are complete.
    r.err = slurp(err);
    return r;
  }

  std::string dir_;
};

// ordered_json keeps the keys as printed, so comparing this list also checks their order.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST_F(CliInspect, PrintsTheStoredRecordAndWritesTheThumbnail) {
  korvu::testpng::PngFixture s;
  s.w = 500, s.h = 250, s.type = 6, s.bits = 8;
  // Fully transparent, then an opaque block over x 40 to 239 and y 20 to 119: the 200 by 100 trim
  // expected below.
  s.samples.assign(size_t(s.w) * s.h * 4, 0);
  for (uint32_t y = 20; y < 120; ++y)
    for (uint32_t x = 40; x < 240; ++x) s.samples[(size_t(y) * s.w + x) * 4 + 3] = 255;
  // 11811 pixels per metre * 0.0254 = 299.9994, yet the record must say exactly 300.
  s.physPpm = 11811;
  write("logo.png", korvu::testpng::writePng(s));

  // Nothing here creates .thumbs, so the program has to make that folder itself.
  const CliRun r = run("'" + at("logo.png") + "' --thumb '" + at(".thumbs/logo.png") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(keysOf(j), (std::vector<std::string>{"v", "size", "modified", "w", "h", "dpi", "depth", "profile", "trim",
                                                 "halo", "softPct", "exact", "tscale"}));
  struct stat st{};
  ASSERT_EQ(::stat(at("logo.png").c_str(), &st), 0);
  EXPECT_EQ(j["v"], 3);
  EXPECT_EQ(j["size"], uint64_t(st.st_size));
  // Whole milliseconds, with the rest of the nanoseconds cut off, not rounded.
  EXPECT_EQ(j["modified"], uint64_t(st.st_mtim.tv_sec) * 1000 + uint64_t(st.st_mtim.tv_nsec) / 1000000);
  EXPECT_EQ(j["w"], 500);
  EXPECT_EQ(j["dpi"], 300.0);
  EXPECT_EQ(j["trim"].dump(), R"({"x":40,"y":20,"w":200,"h":100})");
  EXPECT_EQ(j["exact"], true);
  // 400 / 500 = 0.8, the thumbnail's width over the image's; the height follows as 250 * 0.8 =
  // 200.
  EXPECT_DOUBLE_EQ(j["tscale"].get<double>(), 0.8);

  const std::string thumb = slurp(at(".thumbs/logo.png"));
  auto img = korvu::gangDecode_(std::span(reinterpret_cast<const uint8_t*>(thumb.data()), thumb.size()), "t.png");
  ASSERT_TRUE(img) << img.error();
  EXPECT_EQ(img->w, 400u);
  EXPECT_EQ(img->h, 200u);
}

// A readable file that is no PNG still exits 0 with the error inside its record; an unreadable
// path gives 1 and wrong arguments give 2.
TEST_F(CliInspect, ExitStatusTable) {
  write("notes.png", {'h', 'i', '\n'});
  struct Case {
    const char* what;
    std::string args;
    int status;
    std::string out;  // the record as printed, or empty
    std::string err;  // a piece of standard error
  };
  const std::vector<Case> cases = {
      {"not a PNG prints its record", "'" + at("notes.png") + "'", 0, "\"error\":\"not a PNG file\"", ""},
      {"missing file", "'" + at("gone.png") + "'", 1, "", "Can't read " + at("gone.png") + ": "},
      {"a folder", "'" + dir_ + "'", 1, "", "Can't read " + dir_ + ": it is a folder"},
      {"no file", "", 2, "", "usage: korvu-cli inspect FILE.png [--thumb OUT.png]"},
      {"--thumb without a path", "'" + at("notes.png") + "' --thumb", 2, "", "usage:"},
      {"two files", "a.png b.png", 2, "", "usage:"},
  };
  for (const auto& c : cases) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "") << c.what;
    } else {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << c.what << ": " << r.out;
    }
    // An empty c.err is found in any text, so the first case leaves standard error unchecked.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << ": " << r.err;
  }
}

}  // namespace
