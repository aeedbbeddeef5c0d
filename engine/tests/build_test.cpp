// The sheet build end to end on small PNG files made here: every problem and
// warning with its exact text, stages reported together, and every written
// sheet decoded again by libspng and compared with the placements it reports.
#include <gtest/gtest.h>

#include <functional>

#include "build.h"
#include "png_writer.h"
#include "writer_check.h"

namespace korvu {
namespace {

using testcheck::decodeSpng;

// Fixtures name only the fields that differ from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct Art {
  // The defaults give a small opaque image with its DPI saved, which builds without a problem or
  // warning, so a fixture that changes one field shows the effect of that field alone.
  uint32_t w = 4, h = 4;
  int bits = 8;
  std::optional<uint32_t> ppm = 11811;  // 300 DPI
  std::optional<uint16_t> alpha;        // none: opaque
  std::optional<std::vector<uint8_t>> iccp;
  uint32_t seed = 1;
};

// A PNG whose colours vary from pixel to pixel, so misplaced copies show.
std::vector<uint8_t> png(const Art& a) {
  testpng::PngFixture s;
  s.w = a.w;
  s.h = a.h;
  s.type = 6;
  s.bits = a.bits;
  s.physPpm = a.ppm;
  s.iccp = a.iccp;
  s.filter = 0;
  // The samples wrap inside the range of the bit depth. At 8 bits with seed 1, pixel (3, 2) gets
  // red 3 * 37 + 11 = 122, green 2 * 53 + 7 = 113 and blue 3 * 2 + 1 = 7. One step sideways
  // changes red and one step down changes green, so a copy that is off by one pixel is noticed.
  const uint32_t full = a.bits == 16 ? 65535 : 255;
  for (uint32_t y = 0; y < a.h; ++y)
    for (uint32_t x = 0; x < a.w; ++x) {
      s.samples.push_back(uint16_t((x * 37 + a.seed * 11) % (full + 1)));
      s.samples.push_back(uint16_t((y * 53 + a.seed * 7) % (full + 1)));
      s.samples.push_back(uint16_t((x * y + a.seed) % (full + 1)));
      s.samples.push_back(a.alpha ? *a.alpha : uint16_t(full));
    }
  return testpng::writePng(s);
}

// One text serves as item number and as name. expectPiecesDrawn looks sources up by item number
// and takes the first match, so the keys within a job must differ. The bytes are copied, so a
// shared fixture outlives a build that drops them.
DesignInput design(const std::string& key, const std::vector<uint8_t>& bytes, uint32_t qty = 1,
                   std::optional<double> dpi = std::nullopt) {
  DesignInput d;
  d.itemNumber = key;
  d.name = key;
  d.bytes = bytes;
  d.qty = qty;
  d.dpi = dpi;
  return d;
}

FillerInput filler(const std::string& id, std::optional<std::vector<uint8_t>> bytes, bool shop = true) {
  FillerInput f;
  f.id = id;
  // The name is the text after the first " / ", so "S / none.png" gives "none.png". An id without
  // the separator is kept whole. That needs the npos check, since npos + 3 wraps round to 2 and
  // would cut off two characters.
  f.name = id.substr(id.find(" / ") == std::string::npos ? 0 : id.find(" / ") + 3);
  f.bytes = std::move(bytes);
  f.shop = shop;
  return f;
}

// A minimal ICC profile: header with the colour space, one "desc" tag (v2).
std::vector<uint8_t> iccChunk(const std::string& space, const std::string& desc) {
  // The tag's data starts after the 128-byte header, the 4-byte tag count and one 12-byte table
  // entry, which makes 144. Its size is 12 bytes of tag header, the text and a closing zero: 27
  // for "Coated FOGRA39". The size is later stored in a single byte, so the text can have at most
  // 242 characters.
  const uint32_t off = 144, size = uint32_t(12 + desc.size() + 1);
  std::vector<uint8_t> p(off + size + 4, 0);
  std::copy(space.begin(), space.end(), p.begin() + 16);
  p[131] = 1;  // tag count
  const uint8_t entry[12] = {'d', 'e', 's', 'c', 0, 0, 0, uint8_t(off), 0, 0, 0, uint8_t(size)};
  std::copy(entry, entry + 12, p.begin() + 132);
  const uint8_t head[12] = {'d', 'e', 's', 'c', 0, 0, 0, 0, 0, 0, 0, uint8_t(desc.size() + 1)};
  std::copy(head, head + 12, p.begin() + off);
  std::copy(desc.begin(), desc.end(), p.begin() + off + 12);
  // An iCCP chunk starts with a profile name, the zero that ends it and the compression method,
  // where 0 means zlib. The compressed profile follows.
  std::vector<uint8_t> chunk = {'I', 'C', 'C', 0, 0};
  const auto z = testpng::zlib(p);
  chunk.insert(chunk.end(), z.begin(), z.end());
  return chunk;
}

BuildOptions small() {
  BuildOptions o;
  o.widthIn = 2;  // 600 px, usable 450
  o.threads = 2;
  return o;
}

// Every piece the sheet reports holds its source's pixels (turn included), as
// libspng decodes the file.
void expectPiecesDrawn(const BuildResult& r) {
  // A failed ASSERT leaves this function but not the test that called it. Size and depth are
  // compared first because the pixel loop below reads the decoded sheet by the positions and the
  // depth the result reports.
  for (const WrittenSheet& sheet : r.sheets) {
    const auto d = decodeSpng(sheet.blob);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.w, sheet.widthPx);
    ASSERT_EQ(d.h, sheet.heightPx);
    ASSERT_EQ(d.depth, r.depth);
    for (const WrittenPiece& p : sheet.pieces) {
      const PreparedDesign* src = nullptr;
      for (const PreparedDesign& s : r.sources)
        if (s.itemNumber == p.itemNumber && !src) src = &s;
      ASSERT_NE(src, nullptr);
      const Image& img = src->image;
      size_t wrong = 0;
      for (uint32_t py = 0; py < p.h; ++py)
        for (uint32_t px = 0; px < p.w; ++px) {
          // A turned piece is its source turned a quarter anticlockwise, so its width is the
          // source's height. With a source 3 wide and 2 high, piece pixel (0, 0) comes from source
          // (2, 0), (1, 0) from (2, 1) and (0, 2) from (0, 0).
          const uint32_t sx = p.turned ? img.w - 1 - py : px, sy = p.turned ? px : py;
          for (int c = 0; c < 4; ++c) {
            uint32_t v = img.sample(sx, sy, c);
            // An 8-bit source on a 16-bit sheet is widened by 257, which maps 0 to 0 and 255 to
            // 65535 exactly. A shift by 8 would leave full white and full opacity short of the
            // maximum.
            if (r.depth == 16 && img.depth == 8) v *= 257;
            // Mismatches are counted and reported once for the piece. A 460 × 10 piece has 18400
            // samples, and a check on each would flood the log.
            wrong += d.at(uint32_t(p.x) + px, uint32_t(p.y) + py, c) != v;
          }
        }
      EXPECT_EQ(wrong, 0u) << p.itemNumber;
    }
  }
}

// Designs come from a function, so they are made when the case runs. A null options function
// leaves small() as it is. When a failure text is set, the warnings are not compared.
struct Case {
  const char* what;
  std::function<std::vector<DesignInput>()> designs;
  std::function<void(BuildOptions&)> options;
  std::string failure;                // empty: the build succeeds
  std::vector<std::string> warnings;  // when it succeeds
};

TEST(BuildChecks, ProblemsAndWarningsWordForWord) {
  const auto ok = png({});
  const auto noDpi = png({.ppm = std::nullopt});
  const auto clear = png({.alpha = 0});
  const auto adobe = png({.iccp = iccChunk("RGB ", "Adobe RGB (1998)")});
  const auto cmyk = png({.iccp = iccChunk("CMYK", "Coated FOGRA39")});
  const std::vector<uint8_t> junk = {'n', 'o', 'p', 'e'};
  // The DPI cases sit on both sides of the warning limits: 149.5 passes silently, 140 gets the
  // milder text and 120 the stronger one. Failure texts are compared whole, so the order of the
  // problems and the line break between them count too.
  const Case cases[] = {
      {"unreadable designs, all reported",
       [&] { return std::vector{design("a / 1.png", junk), design("b / 2.png", {})}; },
       nullptr,
       "a / 1.png: not a PNG file\nb / 2.png: not a PNG file",
       {}},
      {"no DPI",
       [&] { return std::vector{design("a / 1.png", noDpi)}; },
       nullptr,
       "a / 1.png has no DPI saved in it. Set its print width. Korvu does not guess or add detail.",
       {}},
      {"zero pixels per metre is no DPI",
       [&] { return std::vector{design("a / 1.png", png({.ppm = 0}))}; },
       nullptr,
       "a / 1.png has no DPI saved in it. Set its print width. Korvu does not guess or add detail.",
       {}},
      {"app DPI stands in", [&] { return std::vector{design("a / 1.png", noDpi, 1, 150)}; }, nullptr, "", {}},
      {"transparent",
       [&] { return std::vector{design("a / 1.png", clear)}; },
       nullptr,
       "a / 1.png is completely transparent",
       {}},
      {"transparent but not trimmed",
       [&] { return std::vector{design("a / 1.png", clear)}; },
       [](BuildOptions& o) { o.trim = false; },
       "",
       {}},
      {"nothing", [&] { return std::vector<DesignInput>{}; }, nullptr, "Nothing to put on the sheet.", {}},
      {"profiles differ",
       [&] { return std::vector{design("a / 1.png", ok), design("b / 2.png", adobe)}; },
       nullptr,
       "The colour profiles don't match, so some colours would print wrong: a / 1.png is sRGB or no profile; "
       "b / 2.png is Adobe RGB (1998). Save them all as sRGB (or all with the same profile).",
       {}},
      {"CMYK",
       [&] { return std::vector{design("a / 1.png", cmyk)}; },
       nullptr,
       "a / 1.png is tagged with a CMYK colour profile (Coated FOGRA39). Re-save it as RGB with the sRGB profile, "
       "then add it again.",
       {}},
      {"just under",
       [&] { return std::vector{design("a / 1.png", ok, 1, 140)}; },
       nullptr,
       "",
       {"a / 1.png is 140 DPI at this size, just under 150. It may print a little soft. Korvu does not add detail."}},
      {"blurry",
       [&] { return std::vector{design("a / 1.png", ok, 1, 120)}; },
       nullptr,
       "",
       {"a / 1.png is 120 DPI at this size, under 150. It may print blurry. Korvu does not add detail."}},
      {"149.5 is fine", [&] { return std::vector{design("a / 1.png", ok, 1, 149.5)}; }, nullptr, "", {}},
      {"too wide upright",
       [&] {
         // The usable width is 450 px, or 1.50 in at 300 DPI. 460 / 300 rounds to 1.53 and 500 /
         // 300 to 1.67. Both designs would fit if turned, but the rows layout keeps them upright,
         // and both are reported in one go.
         return std::vector{design("a / 1.png", png({.w = 460, .h = 10})),
                            design("b / 2.png", png({.w = 500, .h = 3}))};
       },
       [](BuildOptions& o) { o.layout = "rows"; },
       "a / 1.png is 1.53 in wide \u2014 more than the 1.50 in a sheet can take\n"
       "b / 2.png is 1.67 in wide \u2014 more than the 1.50 in a sheet can take",
       {}},
      {"too wide upright when turning is off",
       [&] { return std::vector{design("a / 1.png", png({.w = 460, .h = 10}))}; },
       [](BuildOptions& o) { o.turn = false; },
       "a / 1.png is 1.53 in wide \u2014 more than the 1.50 in a sheet can take",
       {}},
      {"too wide turns in bands",
       [&] { return std::vector{design("a / 1.png", png({.w = 460, .h = 10}))}; },
       [](BuildOptions& o) { o.layout = "bands"; },
       "",
       {}},
      {"too wide turns in tight",
       [&] { return std::vector{design("a / 1.png", png({.w = 460, .h = 10}))}; },
       nullptr,
       "",
       {}},
      {"too wide and too tall",
       [&] { return std::vector{design("a / 1.png", png({.w = 460, .h = 460}))}; },
       nullptr,
       "a / 1.png is 1.53 in wide \u2014 more than the 1.50 in a sheet can take",
       {}},
      {"too long, once per copy",
       [&] { return std::vector{design("a / 1.png", png({.w = 300, .h = 300}), 2)}; },
       [](BuildOptions& o) { o.maxLengthIn = 1.25; },
       "a / 1.png is 1.00 \u00d7 1.00 in \u2014 it does not fit on a 1.25 in long sheet\n"
       "a / 1.png is 1.00 \u00d7 1.00 in \u2014 it does not fit on a 1.25 in long sheet",
       {}},
      {"filler warnings",
       [&] { return std::vector{design("a / 1.png", ok)}; },
       [&](BuildOptions& o) {
         o.fillGaps = true;
         // The expected warnings do not follow the order of this list: soft.png comes last here,
         // yet its DPI warning precedes the one about the width of wide.png. At 460 × 460 that
         // filler is too wide whichever way it is turned. 4724 pixels per metre is 119.99 DPI,
         // shown as 120.
         o.fillers = std::vector{filler("S / none.png", std::nullopt), filler("S / junk.png", junk),
                                 filler("S / clear.png", clear), filler("S / wide.png", png({.w = 460, .h = 460})),
                                 filler("S / soft.png", png({.ppm = 4724}))};
       },
       "",
       {"none.png could not be read, so it was not used as a filler.",
        "junk.png could not be read (junk.png: not a PNG file), so it was not used as a filler.",
        "clear.png is completely transparent, so it was not used as a filler.",
        "soft.png is 120 DPI at this size, under 150. It may print blurry. Korvu does not add detail.",
        "wide.png is wider than the sheet, so it was not used as a filler."}},
      {"a filler without DPI stops the sheet",
       [&] { return std::vector{design("a / 1.png", noDpi)}; },
       [&](BuildOptions& o) {
         // The design and the filler both lack a DPI, but the expected text names the design
         // alone. The build ends on the design's problem without adding the filler's.
         o.fillGaps = true;
         o.fillers = std::vector{filler("S / f.png", noDpi)};
       },
       "a / 1.png has no DPI saved in it. Set its print width. Korvu does not guess or add detail.",
       {}},
      {"a filler without DPI is a problem, not a warning",
       [&] { return std::vector{design("a / 1.png", ok)}; },
       [&](BuildOptions& o) {
         // With a sound design, the filler's missing DPI fails the whole build. An unreadable or
         // transparent filler is merely left out with a warning.
         o.fillGaps = true;
         o.fillers = std::vector{filler("S / f.png", noDpi)};
       },
       "f.png has no DPI saved in it. Set its print width. Korvu does not guess or add detail.",
       {}},
      {"fillers read only with fillGaps",
       [&] { return std::vector{design("a / 1.png", ok)}; },
       [&](BuildOptions& o) { o.fillers = std::vector{filler("S / none.png", std::nullopt)}; },
       "",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto designs = c.designs();
    BuildOptions o = small();
    if (c.options) c.options(o);
    auto r = gangBuild_(designs, o);
    // A failed result holds no sheets or warnings to look at, so the case ends here before
    // anything is read through r.
    if (!c.failure.empty()) {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.failure);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->warnings, c.warnings);
    expectPiecesDrawn(*r);
  }
}

TEST(BuildSheets, QuantityScaleDepthAndLength) {
  const auto at150 = png({.w = 5, .h = 3, .ppm = std::nullopt});
  {  // quantity 0 places one copy; app DPI 150 doubles by repetition
    // The design has no DPI of its own, so the 150 given here sets its size: 300 / 150 = 2 turns 5
    // × 3 pixels into 10 × 6. The reported DPI stays 150.
    std::vector designs = {design("a / 1.png", at150, 0, 150)};
    auto r = gangBuild_(designs, small());
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->sheets.size(), 1u);
    ASSERT_EQ(r->sheets[0].pieces.size(), 1u);
    EXPECT_EQ(r->designs.at(0).qty, 1u);
    EXPECT_EQ(r->designs[0].w, 10u);
    EXPECT_EQ(r->designs[0].h, 6u);
    EXPECT_EQ(r->designs[0].dpi, 150);
    EXPECT_EQ(r->sheets[0].widthPx, 600u);
    EXPECT_EQ(r->sheets[0].heightPx, 75u + 6 + 75);
    const Image& img = r->sources[0].image;
    // Both samples come from source pixel (1, 2). Plain repetition makes them equal, while a
    // smoothing enlargement could mix in neighbours.
    EXPECT_EQ(img.sample(3, 5, 0), img.sample(2, 4, 0));  // 2 × 2 blocks
    expectPiecesDrawn(*r);
  }
  {  // an 8-bit design with a 16-bit filler that is never placed: a 16-bit sheet
    std::vector designs = {design("a / 1.png", png({}))};
    BuildOptions o = small();
    o.fillGaps = true;
    // A limit of 0 places no filler, but the filler is still read, and its 16 bits alone raise the
    // depth of the sheet.
    o.fillerMax = 0;
    o.fillers = std::vector{filler("S / f.png", png({.bits = 16}))};
    auto r = gangBuild_(designs, o);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->depth, 16);
    EXPECT_EQ(r->sheets[0].fillerCount, 0u);
    expectPiecesDrawn(*r);
  }
  {  // padded fixed length; padding without a length does nothing
    for (bool fixed : {true, false}) {
      std::vector designs = {design("a / 1.png", png({.w = 100, .h = 100}), 4)};
      BuildOptions o = small();
      o.padToLength = true;
      if (fixed) o.maxLengthIn = 1;  // 300 px, content limit 150: one row a sheet
      auto r = gangBuild_(designs, o);
      ASSERT_TRUE(r.ok()) << r.error();
      // The default gap is 75 px, so three copies take 3 * 100 + 2 * 75 = 450 px and the fourth
      // starts a second row. Without a length limit the content is 100 + 75 + 100 = 275 px high.
      // With the limit one row fits on a sheet, and each sheet is padded to 300 px, the last one
      // included.
      for (const auto& s : r->sheets) EXPECT_EQ(s.heightPx, fixed ? 300u : 75u + 275 + 75);
      EXPECT_EQ(r->sheets.size(), fixed ? 2u : 1u);  // three fit across the 450 px
      expectPiecesDrawn(*r);
    }
  }
}

TEST(BuildSheets, CutsOnlyWithAWideEnoughGap) {
  for (double gapIn : {0.05, 0.25}) {
    std::vector designs = {design("a / 1.png", png({.w = 400, .h = 20}), 3)};
    BuildOptions o = small();
    o.layout = "rows";
    o.gapIn = gapIn;
    o.drawCuts = true;
    auto r = gangBuild_(designs, o);
    ASSERT_TRUE(r.ok()) << r.error();
    const auto d = decodeSpng(r->sheets[0].blob);
    size_t cutPixels = 0;
    // Column 0 lies in the margin, where no art is placed, so a pixel with red 30 and alpha 210
    // there belongs to a cut line.
    for (uint32_t y = 0; y < d.h; ++y) cutPixels += d.at(0, y, 3) == 210 && d.at(0, y, 0) == 30;
    // Two copies of 400 px cannot share a 450 px row, so three copies make three rows with two
    // gaps between them. The gaps are 15 px and 75 px high in the two runs, and just the larger
    // one gets cuts.
    EXPECT_EQ(cutPixels, gapIn < 0.1 ? 0u : 4u) << gapIn;  // two cuts, two rows each
  }
}

TEST(BuildProgress, TextsInOrderAndBytesDropped) {
  // Quantities 1 and 2 add up to the 3 transfers in the fitting text, which counts copies and not
  // designs.
  std::vector designs = {design("a / 1.png", png({})), design("b / 2.png", png({.seed = 2}), 2)};
  std::vector<std::string> steps;
  BuildOptions o = small();
  o.dropBytes = true;
  o.threads = 3;
  // The callback appends without a lock. The expected list therefore depends on steps being
  // reported one at a time and in design order, even with three threads.
  o.onStep = [&](const std::string& s) { steps.push_back(s); };
  auto r = gangBuild_(designs, o);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(steps, (std::vector<std::string>{"Reading a / 1.png\u2026", "Reading b / 2.png\u2026",
                                             "Fitting 3 transfers\u2026", "Writing sheet 1 of 1\u2026"}));
  EXPECT_TRUE(designs[0].bytes.empty() && designs[1].bytes.empty());
}

// A fixed job with bands, labels, cuts, turned pieces, fillers and a 16-bit
// design: the decoded pixels of its sheets hash to a known value, and the
// same on one thread as on several.
TEST(BuildGolden, FixedJobHashesToAKnownValue) {
  auto job = [](unsigned threads, std::vector<MemorySink>* streamed = nullptr) {
    std::vector designs = {
        design("Zoë's Café / logo.png", png({.w = 120, .h = 40, .seed = 3}), 3),
        design("Müller & Co. / badge.png", png({.w = 30, .h = 90, .bits = 16, .seed = 4}), 2),
        design("Acme / dot.png", png({.w = 9, .h = 7, .ppm = std::nullopt, .seed = 5}), 4, 100),
    };
    BuildOptions o;
    o.widthIn = 1.5;
    o.edgeIn = 0.1;
    o.gapIn = 0.12;
    o.layout = "bands";
    o.drawCuts = true;
    o.drawLabels = true;
    o.stripDust = true;
    o.fillGaps = true;
    o.fillerMax = 5;
    o.maxLengthIn = 0.9;
    o.padToLength = true;
    o.fillers = std::vector{filler("Shop / star.png", png({.w = 12, .h = 20, .seed = 6}))};
    o.threads = threads;
    if (streamed) {
      // The sink function hands out pointers into this vector. Growing past the reserved room
      // would move the elements and leave earlier pointers dangling, so a job with more than 8
      // sheets needs a larger reserve.
      streamed->reserve(8);
      o.sheetSink = [streamed](size_t, size_t) -> ByteSink* { return &streamed->emplace_back(); };
    }
    return gangBuild_(designs, o);
  };
  auto r = job(4);
  ASSERT_TRUE(r.ok()) << r.error();
  // Each sample is mixed in by xor and then a multiplication, so the order of samples and sheets
  // matters. The start value and the multiplier are part of the expected result: changing either
  // changes the hash. Hashing pixels instead of file bytes keeps the value independent of how the
  // PNG is compressed.
  uint64_t hash = 1469598103934665603ull;
  for (const auto& s : r->sheets) {
    const auto d = decodeSpng(s.blob);
    ASSERT_EQ(d.error, "");
    for (uint16_t v : d.px) hash = (hash ^ v) * 1099511628211ull;
  }
  EXPECT_EQ(r->depth, 16);
  EXPECT_EQ(r->sheets.size(), 2u);
  EXPECT_EQ(hash, 5153800138943914427ull);
  expectPiecesDrawn(*r);
  auto serial = job(1);
  ASSERT_TRUE(serial.ok());
  EXPECT_EQ(serial->warnings, r->warnings);
  EXPECT_EQ(serial->dustCleared, r->dustCleared);
  ASSERT_EQ(serial->sheets.size(), r->sheets.size());
  for (size_t i = 0; i < r->sheets.size(); ++i) {
    // Between thread counts the decoded pixels are compared. The streamed run below uses the same
    // four threads as the first, and there the files must match byte for byte.
    EXPECT_EQ(decodeSpng(serial->sheets[i].blob).px, decodeSpng(r->sheets[i].blob).px);
    EXPECT_EQ(serial->sheets[i].pieces.size(), r->sheets[i].pieces.size());
  }
  // Streamed to the caller's sinks: the same files, none kept in the result.
  std::vector<MemorySink> sinks;
  auto streamed = job(4, &sinks);
  ASSERT_TRUE(streamed.ok());
  ASSERT_EQ(sinks.size(), r->sheets.size());
  for (size_t i = 0; i < sinks.size(); ++i) {
    EXPECT_TRUE(streamed->sheets[i].blob.empty());
    // The size of the file is still reported when the blob is empty, so a caller that streams can
    // read it from the result.
    EXPECT_EQ(streamed->sheets[i].bytes, sinks[i].bytes.size());
    EXPECT_EQ(sinks[i].bytes, r->sheets[i].blob);
  }
}

}  // namespace
}  // namespace korvu
