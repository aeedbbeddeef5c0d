// build_sheet, commit_sheet and discard_sheets: the host reads the files,
// sheets land only in hidden temporaries until the interface commits them
// new-only, failures and discards leave nothing behind, and a crash's
// leftovers are swept by the next build in the folder.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "commands.h"
#include "png_reader.h"
#include "png_writer.h"
#include "temp_dir.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A w × h design at `dpi`, opaque all over.
std::string designPng(uint32_t w, uint32_t h, uint32_t ppm = 11811) {
  // The ppm argument is in pixels per metre, the unit of PNG's pHYs chunk: 11811 × 0.0254 =
  // 299.9994, so the default counts as 300 dpi and a 600 × 450 design measures 2.00 × 1.50 in.
  testpng::PngFixture s;
  s.w = w, s.h = h, s.type = 6, s.bits = 8;
  // Colour type 6 has four samples a pixel. The cast comes first so that the whole product is
  // worked out in size_t and can't wrap at 32 bits.
  s.samples.assign(size_t(w) * h * 4, 200);
  s.physPpm = ppm;
  const auto bytes = testpng::writePng(s);
  return {bytes.begin(), bytes.end()};
}

// Hidden names are included and subfolders are not entered. The set makes comparisons independent
// of directory order. A missing folder throws, so call this only once the folder has been made.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The outcome of one build together with its progress texts, in the order they were reported.
struct Built {
  Result<Answer> answer;
  std::vector<std::string> steps;
};

// Runs build_sheet as the bridge would, with its arguments as JSON.
Built build(const json& args) {
  // Starts as a failure, so an answer that was never filled in can't pass for a success.
  Built out{fail("not run"), {}};
  auto parsed = parseCommand(Request{"build_sheet", args.dump(), {}});
  // A refusal by the parser becomes a failed answer, so a test checks one error text whether the
  // job was stopped at parsing or while running.
  if (!std::holds_alternative<Command>(parsed)) {
    out.answer = fail(std::get<Refusal>(parsed).text);
    return out;
  }
  // Guards out.steps in case progress is reported from more than one thread. The callback holds
  // references to locals here, so it must not be called after runCommand returns.
  std::mutex m;
  out.answer =
      runCommand(std::get<EngineCommand>(std::get<Command>(parsed)), [&](std::string_view kind, std::string detail) {
        std::lock_guard lock(m);
        EXPECT_EQ(kind, "build_step");
        // The detail is itself JSON text. It has to echo the id the job was sent with, which is
        // what ties a step to its build.
        const json d = json::parse(detail);
        EXPECT_EQ(d["id"], args["id"]);
        out.steps.push_back(d["step"]);
      });
  return out;
}

// The same route for the other engine commands, without a progress callback. Parser refusals again
// come back as failed answers.
Result<Answer> run(const std::string& name, const json& args) {
  auto parsed = parseCommand(Request{name, args.dump(), {}});
  if (!std::holds_alternative<Command>(parsed)) return fail(std::get<Refusal>(parsed).text);
  return runCommand(std::get<EngineCommand>(std::get<Command>(parsed)));
}

// Two designs (one needing two copies) on an order that splits into two 3 in sheets.
json twoSheetJob(const TempDir& dir, const std::string& folder) {
  // At 300 dpi the logo is 2 × 1.5 in and the star 1 × 1 in. Two logos can't share a 3 × 3 in
  // sheet however they are turned: the shortest pairing is 1.5 + 0.1 + 1.5 = 3.1 in, even before
  // the edges are counted. That forces the second sheet.
  writeFile(dir / "Customers/Acme/logo.png", designPng(600, 450));
  writeFile(dir / "Customers/Acme/star.png", designPng(300, 300));
  // A braced list of pairs that each start with a string becomes a JSON object, and other lists
  // become arrays. The extra braces around the designs are what make them an array of two objects.
  return {{"id", "b1"},
          {"folder", folder},
          {"job",
           {{"designs",
             {{{"itemNumber", "Acme / logo.png"}, {"qty", 2}, {"path", dir / "Customers/Acme/logo.png"}},
              {{"itemNumber", "Acme / star.png"}, {"qty", 1}, {"path", dir / "Customers/Acme/star.png"}}}},
            {"options", {{"widthIn", 3}, {"maxLengthIn", 3}, {"edgeIn", 0.1}, {"gapIn", 0.1}}}}}};
}

TEST(BuildSheet, ReadsTheFilesAndStreamsEachSheetIntoAHiddenTemporary) {
  TempDir dir;
  const std::string folder = dir / "Order Sheets";  // made by the build
  const Built b = build(twoSheetJob(dir, folder));
  ASSERT_TRUE(b.answer) << b.answer.error();
  const json r = json::parse(b.answer->body);
  ASSERT_EQ(r["sheets"].size(), 2u) << r.dump();
  EXPECT_EQ(r["dpi"], 300);

  // Collected in a set, so two sheets given the same temporary would show as a size of 1 further
  // down.
  std::set<std::string> temps;
  for (const auto& s : r["sheets"]) {
    const std::string temp = s["temp"];
    const std::string name = fs::path(temp).filename().string();
    // The temporary sits in the target folder itself, not in a system temp folder, and the leading
    // dot hides it there.
    EXPECT_EQ(fs::path(temp).parent_path().string(), folder);
    EXPECT_EQ(name[0], '.');
    EXPECT_TRUE(name.ends_with(".part")) << name;
    temps.insert(temp);
    const std::string png = readFile(temp);
    // The reported size must match the bytes on disk, so the file is already complete when the
    // answer arrives.
    EXPECT_EQ(s["size"].get<size_t>(), png.size());
    // Decoding the file proves it is a whole PNG, and its real pixel size is then held against the
    // one in the answer.
    auto img = gangDecode_(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()), "sheet");
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->w, s["widthPx"].get<uint32_t>());
    EXPECT_EQ(img->h, s["heightPx"].get<uint32_t>());
  }
  EXPECT_EQ(temps.size(), 2u);
  EXPECT_EQ(namesIn(folder).size(), 2u);  // the temporaries and nothing else

  // Comparing the whole list fixes the wording and the order. Each design is named twice: first by
  // file name while the files are read, then by item number. The 3 transfers are 2 copies of the
  // logo plus 1 star.
  EXPECT_EQ(b.steps, (std::vector<std::string>{"Reading logo.png (1 of 2)\u2026", "Reading star.png (2 of 2)\u2026",
                                               "Reading Acme / logo.png\u2026", "Reading Acme / star.png\u2026",
                                               "Fitting 3 transfers\u2026", "Writing sheet 1 of 2\u2026",
                                               "Writing sheet 2 of 2\u2026"}));
}

TEST(BuildSheet, CommitIsNewOnlyAndDiscardRemovesOnlyTemporaries) {
  TempDir dir;
  const std::string folder = dir / "Order Sheets";
  // The same job is built twice into one folder, which leaves four temporaries: the first pair
  // must survive the second build.
  const json first = json::parse(build(twoSheetJob(dir, folder)).answer->body);
  const json second = json::parse(build(twoSheetJob(dir, folder)).answer->body);
  const std::string target = folder + "/GS-1-1of2.png";
  // Read before the commit, because the commit takes the temporary away and these bytes are needed
  // for both comparisons with the target.
  const std::string made = readFile(first["sheets"][0]["temp"]);

  ASSERT_TRUE(run("commit_sheet", {{"temp", first["sheets"][0]["temp"]}, {"path", target}}));
  EXPECT_EQ(readFile(target), made);
  EXPECT_FALSE(fs::exists(first["sheets"][0]["temp"].get<std::string>()));

  // The name is taken: refused with "exists:", the first sheet untouched, the temporary gone.
  auto taken = run("commit_sheet", {{"temp", second["sheets"][0]["temp"]}, {"path", target}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "exists:" + target + " is already there");
  EXPECT_EQ(readFile(target), made);
  EXPECT_FALSE(fs::exists(second["sheets"][0]["temp"].get<std::string>()));

  // Only a temporary of the target's own folder can be committed.
  writeFile(dir / "Customers/Acme/.keep.part", "x");
  // Each fails for its own reason. The logo is no temporary at all; the other is a real one, but
  // it lies in Order Sheets while the target is in the folder above.
  for (const std::string& temp : {dir / "Customers/Acme/logo.png", first["sheets"][1]["temp"].get<std::string>()}) {
    auto refused = run("commit_sheet", {{"temp", temp}, {"path", dir / "elsewhere.png"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Not a sheet being saved: " + temp);
  }

  // Discard takes the temporaries and passes over anything else it is handed.
  ASSERT_TRUE(run("discard_sheets", {{"temps",
                                      {first["sheets"][1]["temp"], second["sheets"][1]["temp"], target,
                                       dir / "Customers/Acme/logo.png", dir / "Customers/Acme/.keep.part"}}}));
  // Both temporaries for sheet 1 went with their commits, the accepted and the refused one, and
  // both for sheet 2 with the discard. The committed sheet stays although it was on the list.
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"GS-1-1of2.png"}));
  EXPECT_TRUE(fs::exists(dir / "Customers/Acme/logo.png"));
  // This name is hidden and ends in .part, yet it is kept: those two marks alone don't make a file
  // a sheet's temporary.
  EXPECT_TRUE(fs::exists(dir / "Customers/Acme/.keep.part"));
}

TEST(BuildSheet, AFailedBuildLeavesNoFileBehind) {
  TempDir dir;
  const std::string folder = dir / "Order Sheets";
  // Makes the folder exist before any build, so namesIn can list it, and gives the failed builds a
  // neighbour they must leave alone.
  writeFile(folder + "/.designs.json", "{}");
  struct Case {
    const char* what;
    // Changes a good job in place so that one thing is wrong. The lambdas may hold a reference to
    // dir, so the cases must not outlive it.
    std::function<void(json&)> spoil;
    std::string error;  // the start of the answer's text
  };
  const Case cases[] = {
      {"a design file is missing", [&](json& j) { j["job"]["designs"][1]["path"] = dir / "Customers/Acme/gone.png"; },
       "Can't read " + (dir / "Customers/Acme/gone.png") + ": "},
      {"a design is too long for the sheet", [&](json& j) { j["job"]["options"]["maxLengthIn"] = 1; },
       "Acme / logo.png is 2.00 \u00d7 1.50 in \u2014 it does not fit on a 1 in long sheet"},
      {"the job is malformed", [&](json& j) { j["job"]["designs"][0]["qty"] = "two"; },
       "qty of design 1 must be a whole number, 0 or more"},
  };
  for (const auto& c : cases) {
    // A fresh job each round, since spoil alters the one it is given and faults would otherwise
    // pile up.
    json job = twoSheetJob(dir, folder);
    c.spoil(job);
    const Built b = build(job);
    ASSERT_FALSE(b.answer) << c.what;
    // Looks for the expected text within the error, so the system's own reason after a path can be
    // left out of the table.
    EXPECT_NE(b.answer.error().find(c.error), std::string::npos) << c.what << ": " << b.answer.error();
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{".designs.json"})) << c.what;
  }
}

TEST(BuildSheet, AnUnreadableFillerIsLeftOutWithAWarning) {
  TempDir dir;
  json job = twoSheetJob(dir, dir / "Order Sheets");
  // The filler's file is never written. A missing design fails the build, but a missing filler
  // only costs a warning, which names it by id and not by name.
  job["job"]["options"]["fillGaps"] = true;
  job["job"]["fillers"] = {
      {{"id", "Shop / dot.png"}, {"name", "dot.png"}, {"shop", true}, {"path", dir / "Customers/Shop/dot.png"}}};
  const Built b = build(job);
  ASSERT_TRUE(b.answer) << b.answer.error();
  EXPECT_EQ(json::parse(b.answer->body)["warnings"],
            json::array({"Shop / dot.png could not be read, so it was not used as a filler."}));
}

TEST(BuildSheet, LeftoversOfACrashAreSweptByTheNextBuild) {
  TempDir dir;
  const std::string folder = dir / "Order Sheets";
  // Three leftovers that separate the two conditions of the sweep. The first has a temporary's
  // name and is old, the second has such a name but is new, and the third is old but lacks the
  // number part before .part.
  const std::string old = folder + "/.GS-7.png.4242-1700000000000000000.part";
  const std::string fresh = folder + "/.GS-8.png.4243-1800000000000000000.part";
  const std::string oldButNotOurs = folder + "/.notes.part";
  for (const auto& p : {old, fresh, oldButNotOurs}) writeFile(p, "partial");
  // 7200 seconds is two hours. utimes takes the access time first and the modification time
  // second, and both are set back.
  const timeval twoHoursAgo[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
  ASSERT_EQ(::utimes(old.c_str(), twoHoursAgo), 0);
  // Aged as well, so only its name can be what spares it.
  ASSERT_EQ(::utimes(oldButNotOurs.c_str(), twoHoursAgo), 0);

  ASSERT_TRUE(build(twoSheetJob(dir, folder)).answer);
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(fresh));  // may be a write still running
  EXPECT_TRUE(fs::exists(oldButNotOurs));
}

TEST(BuildSheet, ConcurrentBuildsIntoOneFolderNeverOverwriteEachOther) {
  TempDir dir;
  const std::string folder = dir / "Order Sheets";
  const json job = twoSheetJob(dir, folder);
  constexpr int kBuilds = 4;
  // Sized before the threads start. Each thread writes only its own slot and the vector never
  // grows meanwhile, so no lock is needed.
  std::vector<json> results(kBuilds);
  {
    // The jthreads join when this block ends, so every result is in place before the lines below
    // read it.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kBuilds; ++i)
      threads.emplace_back([&, i] { results[i] = json::parse(build(job).answer->body); });
  }
  std::set<std::string> temps;
  for (const auto& r : results)
    for (const auto& s : r["sheets"]) temps.insert(s["temp"]);
  // Two sheets from each of 4 builds make 8 paths; fewer would mean that two builds shared a
  // temporary.
  EXPECT_EQ(temps.size(), size_t(2 * kBuilds));

  // All race for one name: exactly one wins, and the file is whole.
  const std::string target = folder + "/Order.png";
  // The counter is atomic and the error list is guarded by m. Both are checked only after the
  // block below has joined the threads.
  std::atomic<int> won = 0;
  std::vector<std::string> lost;
  std::mutex m;
  {
    std::vector<std::jthread> threads;
    for (const auto& r : results)
      threads.emplace_back([&, temp = r["sheets"][0]["temp"].get<std::string>()] {
        auto done = run("commit_sheet", {{"temp", temp}, {"path", target}});
        if (done) ++won;
        std::lock_guard lock(m);
        if (!done) lost.push_back(done.error());
      });
  }
  // Of the 4 commits one succeeds; the other three must all fail with the same name-taken text,
  // not with some other error.
  EXPECT_EQ(won, 1);
  for (const auto& e : lost) EXPECT_EQ(e, "exists:" + target + " is already there");
  const std::string png = readFile(target);
  EXPECT_TRUE(gangDecode_(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size()), "s"));
}

TEST(BuildSheet, Arguments) {
  // In turn: a job that is an array, no id, no path, temps as a plain string, and a number inside
  // temps.
  const std::pair<std::string, std::string> cases[] = {
      {"build_sheet", R"({"id":"b","folder":"/o","job":[]})"},
      {"build_sheet", R"({"folder":"/o","job":{}})"},
      {"commit_sheet", R"({"temp":"/o/.a.part"})"},
      {"discard_sheets", R"({"temps":"/o/.a.part"})"},
      {"discard_sheets", R"({"temps":[1]})"},
  };
  for (const auto& [name, body] : cases) {
    auto parsed = parseCommand(Request{name, body, {}});
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed)) << body;
    EXPECT_EQ(std::get<Refusal>(parsed).kind, RefusalKind::BadArguments) << body;
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // detail after the colon open.
    EXPECT_EQ(std::get<Refusal>(parsed).text.rfind("Bad arguments for " + name + ": ", 0), 0u) << body;
  }
}

}  // namespace
}  // namespace korvu
