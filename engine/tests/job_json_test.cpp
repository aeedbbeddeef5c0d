// The build's JSON form and the jobs the build refuses: every malformed field
// is named in words (never a library's exception text), hostile measures and
// quantities are refused before anything is read, under a memory cap, and
// no build reports a piece off its sheet.
#include <gtest/gtest.h>

#include <string>

#include "build.h"
#include "capped_run.h"
#include "job_json.h"
#include "png_writer.h"

namespace korvu {
namespace {

using nlohmann::json;

// The 4 step below means four samples a pixel; callers get a PNG whose pixel size is known, so
// piece sizes can be worked out by hand.
std::vector<uint8_t> smallPng(uint32_t w = 6, uint32_t h = 4) {
  testpng::PngFixture s;
  s.w = w;
  s.h = h;
  // In PNG terms this is pixels per metre: 11811 × 0.0254 = 299.9994, so 300 dpi.
  s.physPpm = 11811;
  s.samples = testpng::randomSamples(w, h, 6, 8, 3);
  // Index 3 is the first pixel's alpha. At 255 the picture is opaque to its edges; random alpha
  // would make the visible area depend on the samples.
  for (size_t i = 3; i < s.samples.size(); i += 4) s.samples[i] = 255;
  return testpng::writePng(s);
}

// Bytes as engine.wasm's caller hands them: here a marker naming the entry.
const JobBytes kMarker = [](const json& e, const std::string&) -> Result<std::optional<std::vector<uint8_t>>> {
  // No bytes is a success holding an empty optional, which differs from an error: the design is
  // still read and its bytes stay empty.
  if (!e.contains("bytes") || e["bytes"].is_null()) return std::optional<std::vector<uint8_t>>();
  // Whatever the value, the answer is the same three bytes, so a size of 3 later proves the reader
  // was asked and its answer kept.
  return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
};

// Reads designs and options as engine.wasm does: one text for all problems.
std::string readError(const json& designs, const json& options) {
  // Both readers run even when the first one fails, so a single case can expect problems from the
  // designs and the options together.
  auto d = designInputsFromJson(designs, kMarker);
  auto o = buildOptionsFromJson(options, kMarker);
  std::string text = d.error();
  // error() is read without asking for success first, so this relies on it being empty then. The
  // line break goes in only when both sides have text.
  if (!o.error().empty()) text += (text.empty() ? "" : "\n") + o.error();
  return text;
}

TEST(JobJson, WrongTypesAreNamedInWords) {
  // A list with one well-formed design, so a case that uses it can only fail on its options.
  const json one = json::array({{{"itemNumber", "A / a.png"}}});
  // Braces decide the shape here: nlohmann/json turns a list of pairs that each start with a
  // string into an object. So {{"itemNumber", "A"}} is an object and is refused as designs, while
  // one more pair of braces makes a list holding one object. Expected texts count entries from 1
  // and put one problem on each line, designs before options.
  struct Case {
    json designs, options;
    std::string error;
  } cases[] = {
      {one, {{"padToLength", 1}}, "padToLength must be true or false"},
      {one, {{"edgeIn", "0.25"}}, "edgeIn must be a number"},
      {one, {{"widthIn", json::array()}}, "widthIn must be a number"},
      {one, {{"layout", 2}}, "layout must be text"},
      {one, {{"fillers", {{"id", "x"}}}}, "fillers must be a list"},
      {one, {{"fillers", {7}}}, "filler 1 must be an object"},
      {one,
       {{"fillers", {{{"id", 1}, {"dpi", "300"}, {"shop", "yes"}}}}},
       "id of filler 1 must be text\ndpi of filler 1 must be a number\nshop of filler 1 must be true or false"},
      {one, "wide", "options must be an object"},
      {{{"itemNumber", "A"}}, json(), "designs must be a list"},
      {json(), json(), "designs must be a list"},
      {{{{"qty", -1}}}, json(), "qty of design 1 must be a whole number, 0 or more"},
      {{{{"qty", 2.5}}}, json(), "qty of design 1 must be a whole number, 0 or more"},
      {{{{"qty", "3"}}}, json(), "qty of design 1 must be a whole number, 0 or more"},
      {{{{"itemNumber", "A"}}, {{"itemNumber", 5}, {"dpi", true}}},
       {{"gapIn", false}},
       "itemNumber of design 2 must be text\ndpi of design 2 must be a number\ngapIn must be a number"},
      {{"x"}, json(), "design 1 must be an object"},
  };
  // The design cases pass null options and expect no word about them, so null must read as all
  // defaults.
  for (const Case& c : cases) EXPECT_EQ(readError(c.designs, c.options), c.error) << c.options.dump();
}

TEST(JobJson, DefaultsNullsAndTheLenientFlags) {
  // Absent and null take the defaults; trim and turn keep their own rule:
  // only false turns them off.
  auto o = buildOptionsFromJson({{"edgeIn", nullptr}, {"trim", 0}, {"turn", "no"}, {"maxLengthIn", nullptr}}, kMarker);
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->edgeIn, 0.25);
  EXPECT_TRUE(o->trim);
  // The text "no" is neither false nor an error here, so turn comes out as true.
  EXPECT_EQ(o->turn, std::optional<bool>(true));
  EXPECT_FALSE(o->maxLengthIn);
  o = buildOptionsFromJson({{"trim", false}, {"turn", false}, {"padToLength", true}, {"maxLengthIn", 60}}, kMarker);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->trim);
  EXPECT_EQ(o->turn, std::optional<bool>(false));
  EXPECT_TRUE(o->padToLength);

  // 1e9 is stored as a floating number, yet it is whole and so accepted, unlike 2.5 above. No
  // upper bound applies while reading; the build refuses such a quantity later.
  auto d = designInputsFromJson({{{"qty", 0}}, json::object(), {{"qty", 1e9}, {"bytes", "x"}}}, kMarker);
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)[0].qty, 0u);
  // A design without qty reads the same as one with qty 0.
  EXPECT_EQ((*d)[1].qty, 0u);
  EXPECT_EQ((*d)[2].qty, 1000000000u);
  EXPECT_EQ((*d)[2].bytes.size(), 3u);
  EXPECT_TRUE((*d)[1].bytes.empty());
}

TEST(JobJson, AJobTakesItsFillersOnce) {
  // An empty object is enough for a design, since reading requires no field of it.
  const json designs = json::array({json::object()});
  auto job =
      buildJobFromJson({{"designs", designs}, {"fillers", {{{"id", "S / f.png"}, {"bytes", 1}}}}}, kMarker, kMarker);
  ASSERT_TRUE(job) << job.error();
  ASSERT_TRUE(job->options.fillers);
  EXPECT_EQ(job->options.fillers->at(0).id, "S / f.png");
  // Both lists are empty, and the job is still refused: being given twice is what counts, not what
  // the lists hold.
  job = buildJobFromJson({{"designs", designs}, {"fillers", json::array()}, {"options", {{"fillers", json::array()}}}},
                         kMarker, kMarker);
  EXPECT_EQ(job.error(), "fillers must be given once, beside the options or inside them");
  EXPECT_EQ(buildJobFromJson(json::array(), kMarker, kMarker).error(), "The job must be a JSON object");
}

TEST(JobJson, TheResultFormCarriesEverySheetField) {
  std::vector<DesignInput> designs(1);
  designs[0].itemNumber = "A / a.png";
  designs[0].bytes = smallPng();
  designs[0].qty = 2;
  BuildOptions o;
  o.widthIn = 1;
  o.threads = 1;
  auto r = gangBuild_(designs, o);
  ASSERT_TRUE(r) << r.error();
  // The object this callback returns is merged into its sheet's entry, which is how "file" gets
  // among the keys checked below.
  const json j = buildResultJson(*r, [](size_t i, const WrittenSheet&) { return json{{"file", i}}; });
  EXPECT_EQ(j["dpi"], 300);
  EXPECT_EQ(j["designs"][0]["qty"], 2);
  // Sources are keyed by item number, and pw is the 6 pixel width smallPng gave the picture.
  EXPECT_EQ(j["sources"]["A / a.png"]["pw"], 6);
  const json& s = j["sheets"][0];
  // Only the presence of these keys is checked; their values are left to other assertions.
  for (const char* k : {"widthIn", "lengthIn", "widthPx", "heightPx", "fillerCount", "pieces", "file"})
    EXPECT_TRUE(s.contains(k)) << k;
  EXPECT_EQ(s["pieces"].size(), 2u);
}

// Hostile jobs the build refuses up front, each run in a child under a 1 GiB
// cap: before these checks a negative margin dropped copies off the sheet,
// 1e9 copies ran out of memory, and a 1e7 in padded length wrote for hours.
TEST(BuildRefuses, HostileMeasuresAndQuantitiesInWordsUnderAMemoryCap) {
  // failure is the whole text expected back from the child, and what only labels the case when it
  // fails.
  struct Case {
    const char* what;
    json options;
    uint64_t qty;
    std::string failure;
  } cases[] = {
      {"negative edge", {{"edgeIn", -1}}, 1, "edgeIn must be 0 or more"},
      {"negative gap and width",
       {{"gapIn", -0.1}, {"widthIn", -22}},
       1,
       "widthIn must be 0 or more\ngapIn must be 0 or more"},
      {"negative length", {{"maxLengthIn", -5}}, 1, "maxLengthIn must be 0 or more"},
      {"padded length past the writer's rows",
       {{"maxLengthIn", 1e7}, {"padToLength", true}},
       1,
       "maxLengthIn must be at most 7158278 in \u2014 a longer sheet cannot be written"},
      {"absurd margin",
       {{"edgeIn", 1e300}},
       1,
       "edgeIn must be at most 7158278 in \u2014 a longer sheet cannot be written"},
      {"unknown layout", {{"layout", "diagonal"}}, 1, "layout must be \"tight\", \"rows\", \"bands\" or \"upright\""},
      {"a billion copies", json::object(), 1000000000,
       "This job has 1000000001 transfers \u2014 one build can lay out at most 20000. Split it over several orders."},
      {"more copies than 64 bits count", json::object(), uint64_t{1} << 63,
       "This job has too many transfers \u2014 one build can lay out at most 20000. Split it over several orders."},
  };
  const auto png = smallPng();
  for (const Case& c : cases) {
    const auto got = testcap::runCapped([&] {
      auto options = buildOptionsFromJson(c.options, kMarker);
      // The prefix keeps the two stages apart: no expected text has it, so a case passes only if
      // the reader accepts the options and the build does the refusing.
      if (!options) return "reader: " + options.error();
      options->threads = 1;
      std::vector<DesignInput> designs(2);
      designs[0].bytes = png;
      designs[0].qty = c.qty;
      designs[1].bytes = png;
      // 2^63 + 2^63 is 2^64, which wraps to 0 in 64 bits and would look like a tiny job. In the
      // billion case this design gets 0, which the build counts as one copy, hence 1000000001 in
      // the expected text.
      designs[1].qty = c.qty > (uint64_t{1} << 62) ? c.qty : 0;  // the sum then passes 64 bits
      auto r = gangBuild_(designs, *options);
      return r ? std::string("built") : r.error();
    });
    // A child stopped by the memory cap would not count as a plain exit, so this is checked apart
    // from the text.
    EXPECT_TRUE(got.exited) << c.what;
    EXPECT_EQ(got.out, c.failure) << c.what;
  }
}

// Every piece a build reports lies on its sheet, whatever the margins, gaps,
// modes and lengths (zero margins and gaps included).
TEST(BuildRefuses, NoReportedPieceLiesOffItsSheet) {
  // At 300 dpi the film below is 150 px wide. An edge of 0.05 in takes 15 px a side and leaves
  // 120, just enough for three 40 px pieces without a gap; a 0.02 in gap (6 px) makes that 132, so
  // only two fit.
  const auto a = smallPng(40, 25), b = smallPng(13, 31);
  for (const char* layout : {"tight", "rows", "bands", "upright"})
    for (double edge : {0.0, 0.05})
      for (double gap : {0.0, 0.02})
        for (double length : {0.0, 0.6}) {
          std::vector<DesignInput> designs(2);
          designs[0].itemNumber = "A / a.png";
          designs[0].bytes = a;
          designs[0].qty = 7;
          designs[1].itemNumber = "B / b.png";
          designs[1].bytes = b;
          designs[1].qty = 5;
          BuildOptions o;
          o.widthIn = 0.5;
          o.edgeIn = edge;
          o.gapIn = gap;
          o.layout = layout;
          o.maxLengthIn = length;
          // Padding stays on for length 0 as well, so the build must also accept it without a
          // length to pad to.
          o.padToLength = true;
          o.threads = 1;
          auto r = gangBuild_(designs, o);
          ASSERT_TRUE(r) << r.error();
          size_t pieces = 0;
          for (const WrittenSheet& s : r->sheets)
            for (const WrittenPiece& p : s.pieces) {
              ++pieces;
              // The far edges may touch the sheet's edge, which is what happens with zero margins.
              EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + p.w <= s.widthPx && p.y + p.h <= s.heightPx)
                  << layout << " edge " << edge << " gap " << gap << " length " << length;
            }
          // 7 + 5 copies, counted over all sheets. Without this a build that dropped pieces would
          // pass the check above.
          EXPECT_EQ(pieces, 12u);
        }
}

}  // namespace
}  // namespace korvu
