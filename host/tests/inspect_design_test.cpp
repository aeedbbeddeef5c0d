// inspect_design: its arguments, the record it answers, the thumbnail it
// writes, and where it runs (side by side on its own pool, never in the way of
// the disk commands).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "command_lanes.h"
#include "commands.h"
#include "png_reader.h"
#include "png_writer.h"
#include "temp_dir.h"

namespace korvu {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using Ordered = nlohmann::ordered_json;

// A 300 DPI design, 600 × 300, clear but for an opaque box at (50, 40, 200, 100).
std::string designPng() {
  testpng::PngFixture s;
  s.w = 600, s.h = 300, s.type = 6, s.bits = 8;
  s.samples.assign(size_t(s.w) * s.h * 4, 0);
  for (uint32_t y = 40; y < 140; ++y)
    for (uint32_t x = 50; x < 250; ++x) s.samples[(size_t(y) * s.w + x) * 4 + 3] = 255;
  s.physPpm = 11811;
  const auto bytes = testpng::writePng(s);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> keysOf(const Ordered& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

Ordered inspect(const std::string& path, const std::string& thumb) {
  auto answer = runCommand(EngineCommand{InspectDesign{path, thumb}});
  EXPECT_TRUE(answer) << answer.error();
  if (!answer) return {};
  EXPECT_FALSE(answer->raw);
  return Ordered::parse(answer->body);
}

TEST(InspectDesign, Arguments) {
  struct Case {
    std::string body;
    std::string refusal;  // empty: accepted
    std::string thumb;
  };
  const Case cases[] = {
      {R"({"path":"/c/a.png","thumb":"/c/.thumbs/a.png"})", "", "/c/.thumbs/a.png"},
      {R"({"path":"/c/a.png","thumb":null})", "", ""},
      {R"({"path":"/c/a.png"})", "", ""},
      {R"({"thumb":"/t.png"})", "Bad arguments for inspect_design: missing path", ""},
      {R"({"path":7,"thumb":null})", "Bad arguments for inspect_design: path must be a string", ""},
      {R"({"path":"/c/a.png","thumb":false})", "Bad arguments for inspect_design: thumb must be a string", ""},
      {R"(["/c/a.png"])", "Bad arguments for inspect_design: expected a JSON object", ""},
  };
  for (const auto& c : cases) {
    auto parsed = parseCommand(Request{"inspect_design", c.body, {}});
    if (!c.refusal.empty()) {
      ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << c.body;
      EXPECT_EQ(std::get<Refusal>(parsed).kind, RefusalKind::BadArguments);
      EXPECT_EQ(std::get<Refusal>(parsed).text, c.refusal);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Command>(parsed)) << c.body;
    const auto& cmd = std::get<InspectDesign>(std::get<EngineCommand>(std::get<Command>(parsed)));
    EXPECT_EQ(cmd.path, "/c/a.png");
    EXPECT_EQ(cmd.thumb, c.thumb);
  }
}

TEST(InspectDesign, AnswersTheFactsAndWritesTheThumbnailMakingItsFolder) {
  TempDir dir;
  writeFile(dir / "Acme/logo.png", designPng());
  const std::string thumb = dir / "Acme/.thumbs/logo.png";

  for (int pass = 0; pass < 2; ++pass) {
    // The second pass finds an old thumbnail in place and replaces it.
    if (pass == 1) writeFile(thumb, "old picture");
    const Ordered j = inspect(dir / "Acme/logo.png", thumb);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"w", "h", "dpi", "depth", "profile", "trim", "halo", "softPct",
                                                   "exact", "tscale"}));
    EXPECT_EQ(j["w"], 600);
    EXPECT_EQ(j["dpi"], 300.0);
    EXPECT_EQ(j["trim"].dump(), R"({"x":50,"y":40,"w":200,"h":100})");
    EXPECT_DOUBLE_EQ(j["tscale"].get<double>(), 400.0 / 600.0);
    const std::string png = readFile(thumb);
    auto img = gangDecode_(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()), "t");
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->w, 400u);
    EXPECT_EQ(img->h, 200u);
  }
  // Without a thumbnail path nothing is written and the record has neither mark.
  const Ordered bare = inspect(dir / "Acme/logo.png", "");
  EXPECT_FALSE(bare.contains("tscale"));
  EXPECT_FALSE(bare.contains("noThumb"));
}

TEST(InspectDesign, FailuresAreAnsweredInTheRecord) {
  TempDir dir;
  writeFile(dir / "c/logo.png", designPng());
  writeFile(dir / "c/notes.png", "just text");

  // Unreadable: the reader's text and nothing else.
  const Ordered gone = inspect(dir / "c/gone.png", dir / "c/.thumbs/gone.png");
  EXPECT_EQ(keysOf(gone), std::vector<std::string>{"error"});
  EXPECT_EQ(gone["error"].get<std::string>().rfind("Can't read " + (dir / "c/gone.png") + ": ", 0), 0u) << gone.dump();

  const Ordered notPng = inspect(dir / "c/notes.png", dir / "c/.thumbs/notes.png");
  EXPECT_EQ(notPng.dump(), R"({"error":"not a PNG file"})");

  // The thumbnail cannot be stored (its folder would be a file): the design stays usable.
  const Ordered blocked = inspect(dir / "c/logo.png", dir / "c/logo.png/logo.png");
  EXPECT_EQ(blocked["noThumb"], true);
  EXPECT_FALSE(blocked.contains("tscale"));
  EXPECT_FALSE(blocked.contains("error"));
  EXPECT_EQ(blocked["trim"].dump(), R"({"x":50,"y":40,"w":200,"h":100})");
}

class NoLauncher : public Launcher {
 public:
  Result<Done> open(const std::string&) override { return fail("not here"); }
  Result<Done> reveal(const std::string&) override { return fail("not here"); }
};

TEST(CommandLanes, InspectionsRunSideBySideAndDiskCommandsPassThem) {
  TempDir dir;
  writeFile(dir / "c/logo.png", designPng());
  NoLauncher launcher;
  constexpr unsigned kThreads = 4;
  CommandLanes lanes(launcher, [] { return UserFolders{}; }, kThreads);

  // Each inspection, once answered, holds its worker until released: all of
  // them in flight at once shows they ran in parallel.
  std::mutex m;
  std::condition_variable cv;
  unsigned arrived = 0;
  bool release = false;
  std::vector<std::string> answers;
  for (unsigned i = 0; i < kThreads; ++i) {
    const std::string name = "logo" + std::to_string(i) + ".png";
    lanes.run(EngineCommand{InspectDesign{dir / "c/logo.png", dir / ("c/.thumbs/" + name)}}, [&](Result<Answer> a) {
      std::unique_lock lock(m);
      answers.push_back(a ? a->body : a.error());
      ++arrived;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(60), [&] { return release; });
    });
  }
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return arrived == kThreads; }))
        << "only " << arrived << " inspections ran at once";
  }
  // Every engine worker is busy; a disk command is answered all the same.
  std::promise<std::string> listed;
  lanes.run(DiskCommand{ListDir{dir / "c"}}, [&](Result<Answer> a) { listed.set_value(a ? a->body : a.error()); });
  auto future = listed.get_future();
  const bool diskAnswered = future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(diskAnswered) << "the disk command waited behind the inspections";
  EXPECT_NE(future.get().find("\"name\":\"logo.png\""), std::string::npos);
  // Release before checking, so the pool can drain when the lanes go.
  std::lock_guard lock(m);
  for (const auto& a : answers) EXPECT_NE(a.find("\"tscale\""), std::string::npos) << a;
}

}  // namespace
}  // namespace korvu
