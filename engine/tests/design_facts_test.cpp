// Design facts: the header reader, the thumbnail's size and box, the facts of
// a design from its bytes, and their JSON record. Fixtures are PNGs made here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "design_facts.h"
#include "design_facts_json.h"
#include "file_read.h"
#include "png_header.h"
#include "png_reader.h"
#include "png_writer.h"
#include "profile.h"
#include "thumb.h"

namespace korvu {
namespace {

using Bytes = std::vector<uint8_t>;
namespace tp = testpng;

// An iCCP chunk's data whose profile cannot be inflated: enough to tag a file.
const Bytes kIcc = {'s', 'h', 'o', 'p', 0, 0, 1, 2, 3};

// A w × h RGBA image, clear except for an opaque box at (x, y, bw, bh).
tp::PngFixture artSpec(uint32_t w, uint32_t h, int bits, PixelBox art) {
  tp::PngFixture s;
  s.w = w, s.h = h, s.type = 6, s.bits = bits;
  // The image starts fully transparent and the loops below fill in the box, so a box of zero width
  // and height gives an image that is clear throughout.
  s.samples.assign(size_t(w) * h * 4, 0);
  const uint16_t full = bits == 16 ? 65535 : 255;
  for (uint32_t y = art.y; y < art.y + art.h; ++y)
    for (uint32_t x = art.x; x < art.x + art.w; ++x) {
      uint16_t* p = &s.samples[(size_t(y) * w + x) * 4];
      // At 8 bits the box colour is 127, 85, 7 with alpha 255. The three colours differ, so
      // swapped channels show up when pixels are compared.
      p[0] = uint16_t(full / 2), p[1] = uint16_t(full / 3), p[2] = 7, p[3] = full;
    }
  return s;
}

// A design of 8000 × 6000 (over the decode limit): 1-bit palette, index 0
// clear, index 1 opaque red over the box 2000..2999 × 1500..2499, small on disk.
Bytes largeDesign() {
  const uint32_t w = 8000, h = 6000;
  const size_t rowLen = w / 8;
  // Each row is 1000 bytes of packed pixels with a filter byte in front. The zero fill serves as
  // filter type 0 and as palette index 0, so just the box has to be drawn.
  Bytes raw((rowLen + 1) * h, 0);
  for (uint32_t y = 1500; y < 2500; ++y)
    for (uint32_t x = 2000; x < 3000; ++x) raw[y * (rowLen + 1) + 1 + x / 8] |= uint8_t(0x80 >> (x % 8));
  return tp::fromChunks({{"IHDR", tp::ihdr(w, h, 1, 3, false)},
                         {"PLTE", {0, 0, 0, 255, 0, 0}},
                         {"tRNS", {0}},
                         {"IDAT", tp::zlib(raw)},
                         {"IEND", {}}});
}

// The ordered JSON type keeps keys in the order they were added, so the list also shows the order
// in which the record is written.
std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

TEST(PngHeader, FactsTable) {
  tp::PngFixture metres = artSpec(3, 2, 8, {0, 0, 1, 1});
  metres.physPpm = 11811;
  tp::PngFixture unit0 = artSpec(3, 2, 8, {0, 0, 1, 1});
  // Unit 0 in a pHYs chunk gives the shape of a pixel and no real size, so the same 11811 must not
  // be read as a DPI.
  unit0.physUnit0 = 11811;
  tp::PngFixture odd = artSpec(5, 4, 16, {0, 0, 1, 1});
  odd.physPpm = 5905;  // 149.987 → 150.0
  tp::PngFixture greyIcc;
  // Type 4 has two samples per pixel, grey and alpha, so the eight values fill 2 × 2 pixels.
  greyIcc.w = 2, greyIcc.h = 2, greyIcc.type = 4, greyIcc.bits = 8, greyIcc.samples = {0, 255, 9, 255, 9, 0, 1, 1};
  greyIcc.iccp = kIcc;
  tp::PngFixture colourIcc = artSpec(2, 2, 8, {0, 0, 1, 1});
  colourIcc.iccp = kIcc;
  colourIcc.srgb = true;
  tp::PngFixture palette;
  palette.w = 4, palette.h = 1, palette.type = 3, palette.bits = 2, palette.samples = {0, 1, 2, 3};
  // Twelve bytes are four palette entries of three bytes, enough for the indexes 0 to 3 that two
  // bits can hold.
  palette.plte = Bytes(12, 50);
  struct Case {
    const char* what;
    tp::PngFixture png;
    std::optional<double> dpi;
    int depth, ct;
    bool color, icc, srgb;
  };
  const std::vector<Case> cases = {
      {"11811 px/m is 300 DPI", metres, 300.0, 8, 6, true, false, false},
      {"pHYs unit 0 gives no DPI", unit0, std::nullopt, 8, 6, true, false, false},
      {"one decimal", odd, 150.0, 16, 6, true, false, false},
      {"grey drops its icc", greyIcc, std::nullopt, 8, 4, false, false, false},
      {"colour keeps icc and sRGB", colourIcc, std::nullopt, 8, 6, true, true, true},
      {"palette at 2 bits", palette, std::nullopt, 2, 3, true, false, false},
  };
  for (const auto& c : cases) {
    const Bytes file = tp::writePng(c.png);
    auto h = pngHeader(file);
    ASSERT_TRUE(h) << c.what << ": " << h.error();
    EXPECT_EQ(h->w, c.png.w) << c.what;
    EXPECT_EQ(h->h, c.png.h) << c.what;
    EXPECT_EQ(h->dpi, c.dpi) << c.what;
    EXPECT_EQ(h->depth, c.depth) << c.what;
    EXPECT_EQ(h->ct, c.ct) << c.what;
    EXPECT_EQ(h->color, c.color) << c.what;
    EXPECT_EQ(h->icc.has_value(), c.icc) << c.what;
    if (c.icc) {
      EXPECT_EQ(*h->icc, kIcc) << c.what;
    }
    EXPECT_EQ(h->srgb, c.srgb) << c.what;
    // The header agrees with the full decoder on everything both know.
    auto img = gangDecode_(file, "x.png");
    ASSERT_TRUE(img) << c.what;
    EXPECT_EQ(img->dpi, h->dpi) << c.what;
    EXPECT_EQ(img->color, h->color) << c.what;
    EXPECT_EQ(img->icc, h->icc) << c.what;
    EXPECT_EQ(img->srgb, h->srgb) << c.what;
  }
}

TEST(PngHeader, RefusalsAndTheChunksItReads) {
  const Bytes sig = {137, 80, 78, 71, 13, 10, 26, 10};
  Bytes justSig = sig;
  struct Case {
    const char* what;
    Bytes file;
    std::string error;
  };
  // Two texts cover the refusals. Data without the PNG signature is not a PNG file. With the
  // signature, an IHDR that is absent, has zero width or comes after the image data counts as no
  // image header.
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG file"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG file"},
      {"signature only", justSig, "no image header"},
      {"no IHDR", tp::fromChunks({{"IDAT", tp::zlib({0, 0})}, {"IEND", {}}}), "no image header"},
      {"width 0", tp::fromChunks({{"IHDR", tp::ihdr(0, 5, 8, 6, false)}, {"IEND", {}}}), "no image header"},
      {"IHDR after IDAT", tp::fromChunks({{"IDAT", {}}, {"IHDR", tp::ihdr(4, 4, 8, 6, false)}}), "no image header"},
  };
  for (const auto& c : cases) {
    auto h = pngHeader(c.file);
    ASSERT_FALSE(h) << c.what;
    EXPECT_EQ(h.error(), c.error) << c.what;
  }
  // Chunks after the image data are never read; a cut-off head still gives its header.
  Bytes pixel = {0, 1, 2, 3, 4};
  // The pHYs bytes 0, 0, 46, 35 are 46 * 256 + 35 = 11811 pixels per metre, which would be 300 DPI
  // if the chunk were read. It and the sRGB chunk stand after IDAT, so neither may show in the
  // header.
  const Bytes file = tp::fromChunks({{"IHDR", tp::ihdr(1, 1, 8, 6, false)},
                                     {"IDAT", tp::zlib(pixel)},
                                     {"pHYs", {0, 0, 46, 35, 0, 0, 46, 35, 1}},
                                     {"sRGB", {0}},
                                     {"IEND", {}}});
  auto h = pngHeader(file);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->dpi, std::nullopt);
  EXPECT_FALSE(h->srgb);
  // The cut leaves the 8-byte signature, the 8 bytes of chunk length and type, and 10 of the 13
  // IHDR bytes. Those 10 hold width, height, bit depth and colour type, and the header is accepted
  // without the rest or the checksum.
  auto head = pngHeader(std::span<const uint8_t>(file).first(8 + 8 + 10));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->w, 1u);
}

TEST(Thumb, SizeRule) {
  struct Case {
    uint32_t w, h, tw, th;
  };
  const std::vector<Case> cases = {
      {100, 50, 100, 50},                                                                     // never enlarged
      {400, 400, 400, 400},                                                                   // at the limit
      {800, 400, 400, 200}, {401, 401, 400, 400},   {1000, 333, 400, 133}, {800, 5, 400, 3},  // 2.5 rounds half up
      {10000, 1, 400, 1},                                                                     // never below 1
      {1, 10000, 1, 400},   {8000, 6000, 400, 300},
  };
  for (const auto& c : cases) {
    const ThumbSize s = thumbSize(c.w, c.h);
    EXPECT_EQ(s.w, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(s.h, c.th) << c.w << "x" << c.h;
    // The scale is the plain ratio for the longer side, not worked back from the rounded size. For
    // 10000 × 1 it stays 0.04 although the height is held at 1.
    EXPECT_DOUBLE_EQ(s.scale, std::min(1.0, 400.0 / std::max(c.w, c.h))) << c.w << "x" << c.h;
  }
}

TEST(Thumb, BoxBackToDesignPixels) {
  struct Case {
    const char* what;
    PixelBox box;
    uint32_t w, h;
    double scale;
    PixelBox want;
  };
  const std::vector<Case> cases = {
      {"scale 1 keeps the box", {3, 4, 5, 6}, 20, 20, 1, {3, 4, 5, 6}},
      {"halves double", {4, 1, 1, 2}, 9, 9, 0.5, {8, 2, 1, 4}},  // right edge held at W
      {"whole thumbnail is the whole design", {0, 0, 400, 300}, 8000, 6000, 0.05, {0, 0, 8000, 6000}},
      {"rounds outwards", {1, 1, 1, 1}, 1000, 1000, 0.4, {2, 2, 3, 3}},
  };
  // Left and top edges round down, right and bottom edges round up. At scale 0.4 the box from 1 to
  // 2 becomes 2.5 to 5, so it starts at 2 and is 3 wide. At scale 0.5 a right edge of 5 becomes 10
  // and is cut back to the design's width of 9.
  for (const auto& c : cases) EXPECT_EQ(thumbBoxToDesign(c.box, c.w, c.h, c.scale), c.want) << c.what;
}

TEST(Thumb, ShrinksIntoAnRgba8PngWithItsBox) {
  struct Case {
    const char* what;
    uint32_t w, h;
    int bits;
    PixelBox art;
    uint32_t tw, th;
    std::optional<PixelBox> trim;
  };
  // In the odd case the art spans 101 to 151, which is 50.5 to 75.5 at half size. It touches
  // thumbnail pixels 50 to 75, and these map back to 100 to 152, hence a width of 52. The box may
  // grow but must not cut into the art.
  const std::vector<Case> cases = {
      {"small stays as it is", 10, 5, 8, {2, 1, 3, 2}, 10, 5, PixelBox{2, 1, 3, 2}},
      {"16-bit becomes 8-bit", 10, 5, 16, {2, 1, 3, 2}, 10, 5, PixelBox{2, 1, 3, 2}},
      {"halved", 800, 600, 8, {100, 200, 50, 50}, 400, 300, PixelBox{100, 200, 50, 50}},
      {"odd edges widen", 800, 600, 8, {101, 201, 50, 50}, 400, 300, PixelBox{100, 200, 52, 52}},
      {"all clear", 30, 30, 8, {0, 0, 0, 0}, 30, 30, std::nullopt},
  };
  for (const auto& c : cases) {
    auto img = gangDecode_(tp::writePng(artSpec(c.w, c.h, c.bits, c.art)), "a.png");
    ASSERT_TRUE(img) << c.what;
    auto t = makeThumb(*img);
    ASSERT_TRUE(t) << c.what;
    EXPECT_EQ(t->trim, c.trim) << c.what;
    auto back = gangDecode_(t->png, "thumb.png");
    ASSERT_TRUE(back) << c.what << ": " << back.error();
    EXPECT_EQ(back->w, c.tw) << c.what;
    EXPECT_EQ(back->h, c.th) << c.what;
    EXPECT_EQ(back->depth, 8) << c.what;
    if (c.tw == c.w) {
      // Not scaled: the same pixels, at 8 bits.
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x)
          for (int ch = 0; ch < 4; ++ch) {
            // The 16-bit value is scaled to 8 bits and rounded to the nearest, so 32767 gives 127
            // and 65535 gives 255. The largest product, 65535 * 255, still fits in 32 bits.
            const uint32_t want = c.bits == 16 ? (img->sample(x, y, ch) * 255 + 32767) / 65535 : img->sample(x, y, ch);
            ASSERT_EQ(back->sample(x, y, ch), want) << c.what << " at " << x << "," << y;
          }
    }
  }
}

TEST(DesignFacts, FromBytesTable) {
  tp::PngFixture art = artSpec(40, 30, 8, {5, 6, 10, 8});
  art.physPpm = 11811;
  tp::PngFixture deep = artSpec(40, 30, 16, {0, 0, 40, 30});
  deep.physUnit0 = 3000;
  tp::PngFixture clear = artSpec(20, 20, 8, {0, 0, 0, 0});
  tp::PngFixture greyIcc;
  greyIcc.w = 2, greyIcc.h = 1, greyIcc.type = 4, greyIcc.bits = 8, greyIcc.samples = {10, 255, 10, 255};
  greyIcc.iccp = kIcc;
  Bytes broken = tp::writePng(artSpec(8, 8, 8, {0, 0, 8, 8}));
  {
    // Damage the zlib stream's header inside the first IDAT (CRCs are not checked).
    const std::string idat = "IDAT";
    // The four letters of the chunk type are followed by its data, so at[4] and at[5] are the two
    // bytes of the zlib header. IHDR stays intact, so the size and depth can still be read while
    // the decode fails.
    auto at = std::search(broken.begin(), broken.end(), idat.begin(), idat.end());
    at[4] = 0x00, at[5] = 0x00;
  }
  const Bytes large = largeDesign();

  struct Case {
    const char* what;
    Bytes file;
    bool thumb;
    std::optional<std::string> error;
    // The two levels mean different things. An empty outer value says the trim box is not known,
    // and an outer value holding an empty one says the design was found to have no visible pixels.
    std::optional<std::optional<PixelBox>> trim;
    bool exact, stats;
    bool tscale, noThumb;
  };
  // The large design is too big to decode in full, so its box comes from the thumbnail and is not
  // exact. At scale 0.05 the box edges are multiples of 20 and fall on whole thumbnail pixels,
  // which is why the expected box still matches the art. Without a thumbnail there is no box.
  const std::vector<Case> cases = {
      {"art", tp::writePng(art), true, std::nullopt, PixelBox{5, 6, 10, 8}, true, true, true, false},
      {"art without thumbnail", tp::writePng(art), false, std::nullopt, PixelBox{5, 6, 10, 8}, true, true, false,
       false},
      {"16-bit, no DPI", tp::writePng(deep), true, std::nullopt, PixelBox{0, 0, 40, 30}, true, true, true, false},
      {"fully transparent", tp::writePng(clear), true, TRANSPARENT_DESIGN, std::optional<PixelBox>{}, true, false, true,
       false},
      {"fully transparent, no thumbnail", tp::writePng(clear), false, TRANSPARENT_DESIGN, std::nullopt, true, false,
       false, false},
      {"grey with iCCP", tp::writePng(greyIcc), true, std::nullopt, PixelBox{0, 0, 2, 1}, true, true, true, false},
      {"decode failure", broken, true, "b.png: image data is not a valid zlib stream", std::nullopt, false, false,
       false, true},
      {"over the decode limit", large, true, std::nullopt, PixelBox{2000, 1500, 1000, 1000}, false, false, true, false},
      {"over the limit, no thumbnail", large, false, std::nullopt, std::nullopt, false, false, false, false},
  };
  for (const auto& c : cases) {
    // A decode error begins with the name passed in, so the damaged file has to be inspected under
    // the name its expected text uses.
    const std::string name = c.error && c.error->rfind("b.png", 0) == 0 ? "b.png" : "a.png";
    const Inspection r = inspectDesign(c.file, name, c.thumb);
    const DesignFacts& f = r.facts;
    auto h = pngHeader(c.file);
    ASSERT_TRUE(h) << c.what;
    EXPECT_TRUE(f.headerRead) << c.what;
    EXPECT_EQ(f.w, h->w) << c.what;
    EXPECT_EQ(f.h, h->h) << c.what;
    EXPECT_EQ(f.dpi, h->dpi) << c.what;
    EXPECT_EQ(f.depth, h->depth) << c.what;
    EXPECT_EQ(f.error, c.error) << c.what;
    EXPECT_EQ(f.trim, c.trim) << c.what;
    EXPECT_EQ(f.exact, c.exact) << c.what;
    EXPECT_EQ(f.halo.has_value(), c.stats) << c.what;
    EXPECT_EQ(f.softPct.has_value(), c.stats) << c.what;
    EXPECT_EQ(f.tscale.has_value(), c.tscale) << c.what;
    EXPECT_EQ(f.noThumb, c.noThumb) << c.what;
    // The thumbnail and its scale come as a pair: a record with tscale has an image, and one
    // without it has none.
    EXPECT_EQ(r.thumb.has_value(), c.tscale) << c.what;
    if (r.thumb) {
      EXPECT_DOUBLE_EQ(*f.tscale, thumbSize(f.w, f.h).scale) << c.what;
    }
    EXPECT_FALSE(f.listed) << c.what;
    // Read from disk a few bytes at a time: the same facts and thumbnail.
    const auto path = std::filesystem::temp_directory_path() / ("korvu-facts-" + std::to_string(::getpid()) + ".png");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before it is opened below. The process id in its name keeps test processes running
    // at the same time apart.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), std::streamsize(c.file.size()));
    auto source = openFileSource(path.string(), MAX_FILE_BYTES, 5);
    ASSERT_TRUE(source.ok()) << source.error();
    const Inspection read = inspectDesign(**source, name, c.thumb);
    std::filesystem::remove(path);
    // Comparing the JSON records covers the written fields at once, including which of them are
    // absent.
    EXPECT_EQ(designFactsJson(read.facts), designFactsJson(f)) << c.what;
    EXPECT_EQ(read.thumb.has_value(), r.thumb.has_value()) << c.what;
    if (read.thumb && r.thumb) {
      EXPECT_TRUE(read.thumb->png == r.thumb->png) << c.what;
    }
  }
  // Grey art with a profile chunk is summarised as untagged grey.
  const Inspection grey = inspectDesign(tp::writePng(greyIcc), "g.png", false);
  EXPECT_EQ(grey.facts.profile, gangProfile_(false, std::nullopt, false));
  const Inspection tagged = inspectDesign(tp::writePng(art), "a.png", false);
  EXPECT_EQ(tagged.facts.profile, gangProfile_(true, std::nullopt, false));
  // The alpha of this art is either 0 or 255, so there are no half-transparent pixels to count and
  // no halo to find.
  EXPECT_EQ(tagged.facts.halo, false);
  EXPECT_EQ(tagged.facts.softPct, 0.0);
}

TEST(DesignFacts, NotAPngHasOnlyItsError) {
  const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  const Inspection r = inspectDesign(text, "x.png", true);
  // Without a readable header, the size, DPI and profile fields are left out altogether instead of
  // being written as zero or null.
  EXPECT_EQ(designFactsJson(r.facts).dump(), R"({"error":"not a PNG file"})");
  EXPECT_FALSE(r.thumb);
}

TEST(DesignFactsJson, FieldOrderAndPresence) {
  DesignFacts all;
  // The file stamp brings three keys with it: v, size and modified. The record further down has no
  // stamp and lacks all three.
  all.listed = FileStamp{1234, 1700000000123};
  all.dpiSet = 150;
  all.filler = true;
  // This field is set to false and still gets its key, so a stored no can be told from no answer.
  all.shopFiller = false;
  all.headerRead = true;
  all.w = 40, all.h = 30, all.depth = 8;
  all.profile = untaggedProfile();
  all.trim = PixelBox{1, 2, 3, 4};
  all.halo = true;
  all.softPct = 2.5;
  all.exact = true;
  all.tscale = 1;
  all.error = TRANSPARENT_DESIGN;
  const auto j = designFactsJson(all);
  EXPECT_EQ(keysOf(j),
            (std::vector<std::string>{"v", "size", "modified", "dpiSet", "filler", "shopFiller", "w", "h", "dpi",
                                      "depth", "profile", "trim", "halo", "softPct", "exact", "tscale", "error"}));
  EXPECT_EQ(j["v"], INFO_V);
  // The time is larger than 32 bits can hold, so this also shows that it is not shortened on the
  // way.
  EXPECT_EQ(j["modified"], 1700000000123u);
  // A header that was read without finding a DPI writes null, which differs from a record with no
  // header, where the key is missing.
  EXPECT_TRUE(j["dpi"].is_null());
  EXPECT_EQ(j["trim"].dump(), R"({"x":1,"y":2,"w":3,"h":4})");
  EXPECT_EQ(j["profile"]["key"], untaggedProfile().key);

  DesignFacts large;
  large.headerRead = true;
  large.w = 8000, large.h = 6000, large.depth = 8, large.dpi = 300;
  large.profile = untaggedProfile();
  // An assigned but empty box is written as null. Leaving trim unassigned would drop the key.
  large.trim = std::optional<PixelBox>{};
  large.noThumb = true;
  const auto k = designFactsJson(large);
  // No exact key appears here, since the flag was left at its default, while noThumb is written
  // because it was set.
  EXPECT_EQ(keysOf(k), (std::vector<std::string>{"w", "h", "dpi", "depth", "profile", "trim", "noThumb"}));
  EXPECT_EQ(k["dpi"], 300.0);
  EXPECT_TRUE(k["trim"].is_null());
  EXPECT_EQ(k["noThumb"], true);
}

}  // namespace
}  // namespace korvu
