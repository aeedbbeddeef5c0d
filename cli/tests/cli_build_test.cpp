// korvu-cli build on hostile jobs (each run under a 1 GiB memory cap) and two
// builds at once into one folder: every failure is one plain text naming what
// is wrong, and no sheet is ever damaged, replaced or mixed with another run's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "capped_run.h"
#include "png_reader.h"
#include "png_writer.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CliBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvu-cli-build-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "folder.png");
    testpng::PngFixture s;
    s.w = 120;
    s.h = 90;
    s.physPpm = 11811;
    s.samples = testpng::randomSamples(s.w, s.h, 6, 8, 5);
    for (size_t i = 3; i < s.samples.size(); i += 4) s.samples[i] = 255;
    const auto png = testpng::writePng(s);
    std::ofstream(dir_ / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path job(const std::string& name, const json& j) {
    std::ofstream(dir_ / name) << j.dump();
    return dir_ / name;
  }
  fs::path job(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  testcap::Outcome build(const fs::path& jobPath, const std::string& out = "out") {
    return testcap::runProgramCapped({KORVU_CLI_PATH, "build", jobPath.string(), (dir_ / out).string()});
  }

  fs::path dir_;
};

json oneDesign(json design, json options = json::object()) {
  design["itemNumber"] = "A / a.png";
  return {{"designs", {design}}, {"options", options}};
}

TEST_F(CliBuild, HostileJobsAreRefusedInWords) {
  struct Case {
    const char* what;
    json job;
    std::string text;  // the whole of standard error's last line
  } cases[] = {
      {"an endless device", oneDesign({{"path", "/dev/zero"}}), "Can't read /dev/zero: it is not a regular file"},
      {"a folder", oneDesign({{"path", "folder.png"}}),
       "Can't read " + (dir_ / "folder.png").string() + ": it is a folder"},
      {"a missing file", oneDesign({{"path", "gone.png"}}),
       "Can't read " + (dir_ / "gone.png").string() + ": No such file or directory (os error 2)"},
      {"a path of the wrong type", oneDesign({{"path", 3}}), "path of design 1 must be text"},
      {"a flag of the wrong type", oneDesign({{"path", "a.png"}}, {{"padToLength", 1}}),
       "padToLength must be true or false"},
      {"a number of the wrong type", oneDesign({{"path", "a.png"}}, {{"edgeIn", "wide"}}), "edgeIn must be a number"},
      {"a negative quantity", oneDesign({{"path", "a.png"}, {"qty", -1}}),
       "qty of design 1 must be a whole number, 0 or more"},
      {"a negative margin", oneDesign({{"path", "a.png"}, {"qty", 40}}, {{"edgeIn", -1}}), "edgeIn must be 0 or more"},
      {"a billion copies", oneDesign({{"path", "a.png"}, {"qty", 1e9}}),
       "This job has 1000000000 transfers \u2014 one build can lay out at most 20000. Split it over several orders."},
      {"an absurd padded length", oneDesign({{"path", "a.png"}}, {{"maxLengthIn", 1e7}, {"padToLength", true}}),
       "maxLengthIn must be at most 7158278 in \u2014 a longer sheet cannot be written"},
  };
  for (const Case& c : cases) {
    const auto r = build(job("job.json", c.job));
    EXPECT_TRUE(r.exited) << c.what;
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    std::string last = r.err.substr(0, r.err.size() - 1);
    last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
    EXPECT_EQ(last, c.text) << c.what;
    EXPECT_EQ(r.err.find("std::"), std::string::npos) << c.what;
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << c.what;
  }
  // A job file that is a device or not JSON at all.
  auto r = build("/dev/zero");
  EXPECT_EQ(r.err, "Can't read /dev/zero: it is not a regular file\n");
  r = build(job("bad.json", std::string("{\"designs\": [")));
  EXPECT_EQ(r.err, (dir_ / "bad.json").string() + " is not a JSON object\n");
}

TEST_F(CliBuild, AnExistingSheetIsNeverReplaced) {
  const auto j = job("job.json", oneDesign({{"path", "a.png"}, {"qty", 3}}));
  auto first = build(j);
  ASSERT_EQ(first.status, 0) << first.err;
  const auto before = fs::last_write_time(dir_ / "out" / "sheet-1.png");
  const auto again = build(j);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find((dir_ / "out" / "sheet-1.png").string() +
                           " is already there \u2014 korvu-cli build never replaces a sheet; give it an empty folder"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(fs::last_write_time(dir_ / "out" / "sheet-1.png"), before);
  // Nothing but the sheet is left behind: no temporary files.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

// Before, both builds wrote one fixed temporary name and one reported success
// for a sheet with bytes after its end. Now in each round one build wins the
// folder and the other refuses cleanly (both want "sheet-1.png"), and every
// sheet in the folder decodes whole and belongs to the run that reported it.
TEST_F(CliBuild, TwoBuildsAtOnceIntoOneFolder) {
  const auto a = job("a.json", oneDesign({{"path", "a.png"}, {"qty", 30}}, {{"widthIn", 3}, {"maxLengthIn", 2}}));
  const auto b = job("b.json", oneDesign({{"path", "a.png"}, {"qty", 11}}, {{"widthIn", 3}, {"maxLengthIn", 2}}));
  for (int round = 0; round < 4; ++round) {
    const std::string out = "out" + std::to_string(round);
    testcap::Outcome ra, rb;
    std::thread ta([&] { ra = build(a, out); });
    std::thread tb([&] { rb = build(b, out); });
    ta.join();
    tb.join();
    ASSERT_TRUE(ra.exited && rb.exited);
    // Both claim "sheet-1.png" first, so exactly one wins it and the whole folder.
    ASSERT_TRUE((ra.status == 0) != (rb.status == 0)) << ra.err << rb.err;
    for (const testcap::Outcome* r : {&ra, &rb}) {
      if (r->status != 0) {
        EXPECT_NE(r->err.find("is already there"), std::string::npos) << r->err;
        continue;
      }
      const json result = json::parse(r->out);
      for (const json& sheet : result["sheets"]) {
        std::ifstream in(dir_ / out / sheet["file"].get<std::string>(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto img = gangDecode_(bytes, "sheet");
        ASSERT_TRUE(img) << img.error();
        EXPECT_EQ(img->h, sheet["heightPx"].get<uint32_t>());
        // The file ends at its IEND chunk: nothing of another run after it.
        ASSERT_GE(bytes.size(), 12u);
        EXPECT_EQ(std::string(bytes.end() - 8, bytes.end() - 4), "IEND");
      }
    }
    // Only whole sheets remain: no temporary files, no stray sheets of the refused run.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_ / out)) {
      EXPECT_EQ(e.path().filename().string().rfind(".", 0), std::string::npos) << e.path();
      ++files;
    }
    const json& won = json::parse(ra.status == 0 ? ra.out : rb.out);
    EXPECT_EQ(files, won["sheets"].size());
  }
}

}  // namespace
}  // namespace korvu
