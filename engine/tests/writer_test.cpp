// The sheet writer, checked from the outside: every sheet is decoded again by
// libspng and compared pixel by pixel with a plain full-canvas model of the
// placements; chunks are listed and their CRCs recomputed with zlib.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sheet_writer.h"
#include "writer_check.h"

namespace korvu {
namespace {

using testcheck::be32;
using testcheck::decodeSpng;
using testcheck::listChunks;

// An image whose every sample differs from its neighbours', so a wrong
// mapping cannot go unnoticed. Alpha cycles through transparent values too.
Image patterned(uint32_t w, uint32_t h, int depth, uint32_t seed) {
  Image img;
  img.w = w;
  img.h = h;
  img.depth = depth;
  // The pixel store is counted in bytes, so 16-bit samples need twice the room before px16() may
  // be indexed.
  img.px.resize(size_t(w) * h * 4 * (depth == 16 ? 2 : 1));
  // Unsigned arithmetic wraps, so each seed gives the same fixed sequence on every run and a
  // failure can be repeated.
  uint32_t v = seed * 2654435761u + 1;
  for (size_t i = 0; i < size_t(w) * h * 4; ++i) {
    // The samples are taken from the top bits, because the low bits of a generator modulo 2^32
    // repeat after short periods.
    v = v * 1664525u + 1013904223u;
    if (depth == 16) {
      img.px16()[i] = uint16_t(v >> 16);
    } else {
      img.px8()[i] = uint8_t(v >> 24);
    }
  }
  return img;
}

// Owns the pixels that a SheetSource only points to.
struct Art {
  Image image;
  std::string name;
};

// The sources keep pointers into arts. The vector must outlive them and must not grow afterwards,
// since a reallocation would leave the pointers dangling.
std::vector<SheetSource> sourcesOf(const std::vector<Art>& arts) {
  std::vector<SheetSource> out;
  for (const Art& a : arts) out.push_back({&a.image, a.image.w, a.image.h, a.name});
  return out;
}

// The plain model: a whole canvas at the sheet's depth, pieces drawn in order
// of their tops (ties in placement order), then the cut dashes off the art.
std::vector<uint16_t> model(const std::vector<SheetTake>& take, const std::vector<SheetSource>& src,
                            const WriterSettings& s, uint32_t H) {
  const uint32_t W = s.sheetW;
  // Samples are held as 16-bit values at both depths, the same form as Decoded::px, so the two can
  // be compared index by index. Whatever nothing covers stays fully transparent.
  std::vector<uint16_t> c(size_t(W) * H * 4, 0);
  std::vector<size_t> order(take.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Pieces are copied, not blended, so where two overlap the later one wins. A stable sort is
  // needed to keep placement order between equal tops.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return take[a].y < take[b].y; });
  std::vector<std::array<int64_t, 4>> boxes;
  for (size_t i : order) {
    const SheetTake& t = take[i];
    const Image& img = *src[t.src].image;
    const uint32_t pw = t.turned ? img.h : img.w, ph = t.turned ? img.w : img.h;
    // Placements are measured from inside the edge margin, so the margin is added to reach sheet
    // pixels.
    const int64_t left = s.edge + t.x, top = s.edge + t.y;
    boxes.push_back({left, top, left + pw, top + ph});
    for (uint32_t py = 0; py < ph; ++py)
      for (uint32_t px = 0; px < pw; ++px) {
        // A turned piece reads the source's columns from right to left as its rows go down. For a
        // 37 × 23 image the placed size is 23 × 37, and placed (0,0) reads source (36,0).
        const uint32_t sx = t.turned ? img.w - 1 - py : px, sy = t.turned ? px : py;
        for (int k = 0; k < 4; ++k) {
          uint32_t v = img.sample(sx, sy, k);
          // Multiplying by 257 repeats the byte, so 255 becomes 65535 and full opacity stays full.
          // The colour of transparent pixels is carried over in the same way.
          if (s.depth == 16 && img.depth == 8) v *= 257;
          c[((size_t(top) + py) * W + size_t(left) + px) * 4 + size_t(k)] = uint16_t(v);
        }
      }
  }
  // Cuts are drawn only when the gap is at least a tenth of an inch: at 300 DPI a gap of 30 passes
  // and 29 does not. The 0.01 keeps rounding in the product from deciding the exact case.
  if (s.gap + 0.01 >= 0.1 * s.dpi)
    for (double cut : s.cuts) {
      // Unlike placements, cuts are already sheet rows, so no edge is added. Halves round up:
      // 1112.5 gives rows 1113 and 1114.
      const int64_t r = int64_t(std::floor(cut + 0.5));
      for (int64_t y = r; y <= r + 1 && y < int64_t(H); ++y)
        for (int64_t x = 0; x < W; ++x) {
          // Dashes are six columns on and six off, counted from the sheet's left side and not from
          // the art.
          if ((x / 6) % 2) continue;
          bool art = false;
          // The whole box of a piece is kept free, its transparent pixels included, so no dash
          // shows through a hole in the art.
          for (auto& b : boxes) art = art || (x >= b[0] && x < b[2] && y >= b[1] && y < b[3]);
          if (art) continue;
          // The colours are widened by 257 but the alpha by 256: 210 is 0xD2 and becomes 0xD200,
          // not 0xD2D2. The writer is held to these exact values.
          const uint16_t col[4] = {30, 30, 30, 210}, col16[4] = {0x1E1E, 0x1E1E, 0x1E1E, 0xD200};
          for (int k = 0; k < 4; ++k)
            c[(size_t(y) * W + size_t(x)) * 4 + size_t(k)] = s.depth == 16 ? col16[k] : col[k];
        }
    }
  return c;
}

// With no sink set, the finished file comes back in the sheet's blob. A failed write is recorded
// and gives an empty sheet, so the caller's own checks on it then fail as well.
WrittenSheet write(const std::vector<SheetTake>& take, const std::vector<SheetSource>& src, const WriterSettings& s,
                   unsigned threads = 0) {
  SheetOutput out;
  out.compress.threads = threads;
  auto r = gangWrite_(take, src, s, out);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? std::move(r).value() : WrittenSheet{};
}

// Decodes the sheet independently and compares every sample with the model.
void expectMatchesModel(const WrittenSheet& sheet, const std::vector<SheetTake>& take,
                        const std::vector<SheetSource>& src, const WriterSettings& s) {
  const auto d = decodeSpng(sheet.blob);
  ASSERT_EQ(d.error, "");
  ASSERT_EQ(d.w, sheet.widthPx);
  ASSERT_EQ(d.h, sheet.heightPx);
  // The size and depth must agree before the samples are compared, because the loop below indexes
  // the decoded pixels by the model's length.
  ASSERT_EQ(d.depth, s.depth);
  const auto want = model(take, src, s, d.h);
  // Mismatches are counted and reported once with the first position, not one failure per sample.
  // At width 200, sample 805 is pixel 201, shown as 1,1.
  size_t wrong = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (want[i] != d.px[i] && wrong++ == 0) first = i;
  EXPECT_EQ(wrong, 0u) << "first at pixel " << first / 4 % d.w << "," << first / 4 / d.w;
}

// The height is edge, top, placed height and edge again: 75 + 960 + 40 + 75 = 1150. Turned, the 10
// × 40 piece is 10 high, so 2 + 0 + 10 + 2 = 14.
TEST(WriterGeometry, HeightFromPiecesEdgeAndPad) {
  std::vector<Art> arts;
  arts.push_back({patterned(10, 40, 8, 1), "a / 1.png"});
  const auto src = sourcesOf(arts);
  struct Case {
    std::vector<SheetTake> take;
    uint32_t edge, padTo, height;
  } cases[] = {
      {{{0, 0, 960, false, false}}, 75, 0, 1150},       // content ends at row 1000
      {{{0, 0, 960, false, false}}, 75, 18000, 18000},  // padded fixed length
      {{{0, 0, 960, false, false}}, 75, 900, 1150},     // padTo below the content does nothing
      {{{0, 0, 0, true, false}}, 2, 0, 14},             // turned: 40 × 10 placed
      {{}, 75, 0, 75},                                  // no pieces: just the edge
  };
  for (const auto& c : cases) {
    WriterSettings s;
    s.sheetW = 200;
    s.edge = c.edge;
    s.padTo = c.padTo;
    const auto sheet = write(c.take, src, s);
    EXPECT_EQ(sheet.heightPx, c.height);
    EXPECT_EQ(sheet.widthPx, 200u);
    EXPECT_DOUBLE_EQ(sheet.lengthIn, c.height / 300.0);
    EXPECT_DOUBLE_EQ(sheet.widthIn, 200 / 300.0);
    EXPECT_EQ(sheet.bytes, sheet.blob.size());
    // Only the 18000-row case has rows past 1150. Red is checked as well as alpha, so the padding
    // must be zero and not merely invisible.
    if (c.padTo > 1150) {  // the padding is fully transparent
      const auto d = decodeSpng(sheet.blob);
      ASSERT_EQ(d.error, "");
      bool clear = true;
      for (uint32_t y = 1150; y < d.h; ++y)
        for (uint32_t x = 0; x < d.w; ++x) clear = clear && d.at(x, y, 3) == 0 && d.at(x, y, 0) == 0;
      EXPECT_TRUE(clear);
    }
  }
}

// Checks the chunk order and the bytes of each header chunk at both depths, with and without a
// colour profile.
TEST(WriterChunks, HeaderResolutionAndColourTag) {
  std::vector<Art> arts;
  arts.push_back({patterned(5, 5, 8, 2), "x"});
  const auto src = sourcesOf(arts);
  const std::vector<uint8_t> icc = {'P', '3', 0, 0, 1, 2, 3, 4, 5};
  for (int depth : {8, 16})
    for (bool withIcc : {false, true}) {
      WriterSettings s;
      s.sheetW = 6600;
      s.edge = 75;
      s.depth = depth;
      if (withIcc) s.icc = icc;
      const auto sheet = write({{0, 0, 0, false, false}}, src, s);
      ASSERT_GE(sheet.blob.size(), 8u);
      const uint8_t sig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
      EXPECT_TRUE(std::equal(sig, sig + 8, sheet.blob.begin()));
      const auto chunks = listChunks(sheet.blob);
      std::vector<std::string> types;
      for (const auto& c : chunks) {
        EXPECT_TRUE(c.crcOk) << c.type;
        // Runs of the same type are folded into one entry, so any number of IDAT chunks passes as
        // long as nothing stands between them.
        if (types.empty() || types.back() != c.type) types.push_back(c.type);
      }
      const std::vector<std::string> want = {"IHDR", "pHYs", withIcc ? "iCCP" : "sRGB", "IDAT", "IEND"};
      EXPECT_EQ(types, want);
      const auto& ihdr = chunks[0].data;
      ASSERT_EQ(ihdr.size(), 13u);
      EXPECT_EQ(be32(&ihdr[0]), 6600u);
      // One 5-pixel piece between two edges of 75 gives 155 rows.
      EXPECT_EQ(be32(&ihdr[4]), 155u);
      // After the size come the bit depth, colour type 6 for RGBA, and zeros for compression,
      // filter method and no interlacing.
      EXPECT_EQ(std::vector<uint8_t>(ihdr.begin() + 8, ihdr.end()), (std::vector<uint8_t>{uint8_t(depth), 6, 0, 0, 0}));
      const auto& phys = chunks[1].data;
      ASSERT_EQ(phys.size(), 9u);
      // 300 dots per inch divided by 0.0254 metres is 11811.02, stored as 11811. The last byte, 1,
      // says that the unit is the metre.
      EXPECT_EQ(be32(&phys[0]), 11811u);
      EXPECT_EQ(be32(&phys[4]), 11811u);
      EXPECT_EQ(phys[8], 1);
      // The profile setting is expected in the iCCP chunk byte for byte, so it must already be in
      // that chunk's form. Without one, sRGB holds the single intent byte 0.
      EXPECT_EQ(chunks[2].data, withIcc ? icc : std::vector<uint8_t>{0});
      EXPECT_TRUE(chunks.back().data.empty());
    }
}

TEST(WriterLines, EveryLineIsUnfilteredAndTheStreamIsOne) {
  std::vector<Art> arts;
  arts.push_back({patterned(300, 700, 8, 3), "a"});
  const auto src = sourcesOf(arts);
  WriterSettings s;
  s.sheetW = 1600;
  s.edge = 10;
  s.padTo = 2200;  // > 4 MiB and > 8 MiB of lines: several batches either way
  const std::vector<SheetTake> take = {
      {0, 5, 0, false, false}, {0, 400, 1000, true, false}, {0, 20, 1500, false, false}};
  for (unsigned threads : {1u, 3u}) {
    // The last piece ends at 10 + 1500 + 700, so with the lower edge the sheet is 2220 rows, past
    // padTo. That makes about 14 MB of lines.
    const auto sheet = write(take, src, s, threads);
    // Batch buffers are reused uncleared: stale lines must never show through.
    expectMatchesModel(sheet, take, src, s);
    const auto raw = testcheck::rawLines(sheet.blob);
    const size_t line = 1 + 1600 * 4;
    // The size must hold before the loop below reads the first byte of each line.
    ASSERT_EQ(raw.size(), line * sheet.heightPx);
    size_t filtered = 0;
    // The first byte of a PNG line names its filter, and 0 means none.
    for (size_t y = 0; y < sheet.heightPx; ++y) filtered += raw[y * line] != 0;
    EXPECT_EQ(filtered, 0u);
  }
}

// The stream is built from pieces compressed apart and joined: whatever the
// number of threads, it must be one valid zlib stream that libspng, libpng
// and zlib all read back as the model's rows, and the file must be the same
// bytes. The cases cross several pieces at both depths, fit in one, and
// repeat pieces.
TEST(WriterStream, OneStreamAndTheSameFileForEveryThreadCount) {
  // One source at each depth, so the 16-bit sheet mixes widened samples with samples copied as
  // they are.
  std::vector<Art> arts;
  arts.push_back({patterned(300, 700, 8, 13), "eight"});
  arts.push_back({patterned(200, 260, 16, 14), "sixteen"});
  const auto src = sourcesOf(arts);
  struct Case {
    const char* name;
    int depth;
    uint32_t width, padTo;
    std::vector<SheetTake> take;
  } cases[] = {
      {"8-bit, many pieces",
       8,
       1600,
       2200,
       {{0, 5, 0, false, false}, {0, 400, 1000, true, false}, {0, 900, 30, false, false}}},
      {"16-bit, many pieces",
       16,
       900,
       1500,
       {{1, 0, 0, true, false}, {0, 300, 200, false, false}, {1, 10, 900, false, false}}},
      {"one piece", 8, 400, 0, {{0, 50, 10, false, false}}},
      // Bands of copies alike to the byte, with clear film between them as
      // high as the margin below: batches that repeat, made once and passed
      // on again, down to the last one.
      {"copies down the sheet",
       8,
       800,
       0,
       {{0, 5, 0, false, false},
        {0, 400, 0, false, false},
        {0, 5, 710, false, false},
        {0, 400, 710, false, false},
        {0, 5, 1420, false, false},
        {0, 400, 1420, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterSettings s;
    s.sheetW = c.width;
    s.edge = 10;
    s.depth = c.depth;
    s.padTo = c.padTo;
    std::vector<uint8_t> first;
    // The run with one thread comes first and sets the bytes that the other counts must reproduce.
    for (unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(threads);
      const auto sheet = write(c.take, src, s, threads);
      expectMatchesModel(sheet, c.take, src, s);
      const auto raw = testcheck::rawLines(sheet.blob);
      EXPECT_EQ(raw.size(), (1 + size_t(c.width) * (c.depth / 2)) * sheet.heightPx) << "one complete zlib stream";
      const auto spng = decodeSpng(sheet.blob);
      const auto libpng = testcheck::decodeLibpng(sheet.blob);
      EXPECT_EQ(libpng.error, "");
      // Compared as a plain bool, so that a mismatch does not print millions of samples.
      EXPECT_TRUE(libpng.px == spng.px) << "libpng and libspng read the same pixels";
      if (first.empty()) first = sheet.blob;
      EXPECT_TRUE(sheet.blob == first) << "the file does not depend on the thread count";
    }
  }
}

TEST(WriterPixels, PiecesTurnedAndWidenedMatchTheModel) {
  std::vector<Art> arts;
  arts.push_back({patterned(37, 23, 8, 4), "eight"});
  arts.push_back({patterned(19, 41, 16, 5), "sixteen"});
  arts.push_back({patterned(3, 2, 8, 6), "tiny"});
  const auto src = sourcesOf(arts);
  // The tops are out of order on purpose of the sort: the piece at row 30 is listed before those
  // at row 0. Both turned and upright placements occur for several sizes.
  const std::vector<SheetTake> take = {
      {0, 0, 30, false, false}, {1, 50, 0, true, false},  {2, 120, 0, false, true},
      {2, 130, 0, true, true},  {0, 10, 90, true, false}, {1, 90, 60, false, false},
  };
  for (int depth : {8, 16}) {
    WriterSettings s;
    s.sheetW = 200;
    s.edge = 7;
    s.depth = depth;
    if (depth == 8) {  // a 16-bit source on an 8-bit sheet is not a case the build makes
      // These indexes pick the placements whose source is 0 or 2, the 8-bit images. They must
      // follow any change to the list above.
      const std::vector<SheetTake> eightOnly = {take[0], take[2], take[3], take[4]};
      expectMatchesModel(write(eightOnly, src, s), eightOnly, src, s);
    } else {
      expectMatchesModel(write(take, src, s), take, src, s);
    }
  }
}

TEST(WriterPixels, TurnIsAQuarterTurnLeft) {
  Image img;
  img.w = 3;
  img.h = 2;
  img.px.resize(3 * 2 * 4);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      // Each pixel records its own source position, x in red and y in green, so a decoded pixel
      // tells where it came from.
      uint8_t* p = &img.px[(y * 3 + x) * 4];
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 9;
      p[3] = 255;
    }
  std::vector<SheetSource> src = {{&img, 3, 2, "t"}};
  WriterSettings s;
  s.sheetW = 4;
  const auto sheet = write({{0, 0, 0, true, false}}, src, s);
  ASSERT_EQ(sheet.pieces.size(), 1u);
  EXPECT_EQ(sheet.pieces[0].w, 2u);
  EXPECT_EQ(sheet.pieces[0].h, 3u);
  const auto d = decodeSpng(sheet.blob);
  ASSERT_EQ(d.h, 3u);
  // placed (0,0) is source (2,0); placed (1,2) is source (0,1).
  EXPECT_EQ(d.at(0, 0, 0), 2);
  EXPECT_EQ(d.at(0, 0, 1), 0);
  EXPECT_EQ(d.at(1, 2, 0), 0);
  EXPECT_EQ(d.at(1, 2, 1), 1);
}

// Widening must apply to alpha as well as to colour: 128 reads back as 0x8080, and the second
// pixel's alpha 4 as 0x0404.
TEST(WriterPixels, EightBitArtOnASixteenBitSheetIsWidened) {
  Image img;
  img.w = 2;
  img.h = 1;
  img.px = {255, 128, 0, 255, 1, 2, 3, 4};
  std::vector<SheetSource> src = {{&img, 2, 1, "w"}};
  WriterSettings s;
  s.sheetW = 2;
  s.depth = 16;
  const auto d = decodeSpng(write({{0, 0, 0, false, false}}, src, s).blob);
  ASSERT_EQ(d.depth, 16);
  EXPECT_EQ(d.at(0, 0, 0), 0xFFFF);
  EXPECT_EQ(d.at(0, 0, 1), 0x8080);
  EXPECT_EQ(d.at(0, 0, 2), 0);
  EXPECT_EQ(d.at(1, 0, 3), 0x0404);
}

TEST(WriterCuts, RowsDashesAndTheGapRule) {
  Image art = patterned(20, 20, 8, 7);
  std::vector<SheetSource> src = {{&art, 20, 20, "a"}};
  // The two gaps sit on either side of the tenth-of-an-inch rule at 300 DPI, and the drawn case
  // runs at both depths.
  struct Case {
    uint32_t gap;
    int depth;
    bool drawn;
  } cases[] = {{29, 8, false}, {30, 8, true}, {30, 16, true}};
  for (const auto& c : cases) {
    WriterSettings s;
    s.sheetW = 60;
    s.gap = c.gap;
    s.depth = c.depth;
    s.padTo = 1200;
    s.cuts = {1112.5};
    // A piece straddling the cut rows: no dash inside its box.
    const std::vector<SheetTake> take = {{0, 24, 1100, false, false}};
    const auto sheet = write(take, src, s);
    const auto d = decodeSpng(sheet.blob);
    ASSERT_EQ(d.error, "");
    const uint16_t alpha = c.depth == 16 ? 0xD200 : 210;
    // One row above and one below the expected pair are included, so a cut that is shifted or too
    // thick shows up.
    for (uint32_t y : {1112u, 1113u, 1114u, 1115u})
      for (uint32_t x = 0; x < 60; ++x) {
        const bool onArt = x >= 24 && x < 44 && y >= 1100;
        // Columns 0 to 5 are a dash and 6 to 11 are clear. Columns 24 to 29 would be a dash too,
        // but the piece covers 24 to 43.
        const bool dash = c.drawn && (y == 1113 || y == 1114) && (x / 6) % 2 == 0 && !onArt;
        if (onArt) continue;
        EXPECT_EQ(d.at(x, y, 3), dash ? alpha : 0) << "x " << x << " y " << y << " gap " << c.gap;
      }
    if (c.drawn) expectMatchesModel(sheet, take, src, s);
  }
}

TEST(WriterLabels, FoldHeightAndGlyphPixels) {
  // Folding replaces accents, ligatures and curly quotes but keeps the case; the printed form is
  // upper case on top of that, as ß shows by ending up as SS.
  struct Fold {
    const char* in;
    const char* folded;
    const char* printed;
  } folds[] = {
      {"Zoë's Café", "Zoe's Cafe", "ZOE'S CAFE"},
      {"Müller & Co.", "Muller & Co.", "MULLER & CO."},
      {"Æsir Øl Œuvre Straße", "AEsir Ol OEuvre Strasse", "AESIR OL OEUVRE STRASSE"},
      {"\u2018Q\u2019 \u201CR\u201D \u02BCs", "'Q' \"R\" 's", "'Q' \"R\" 'S"},
      {"", "", ""},
  };
  for (const auto& f : folds) {
    EXPECT_EQ(gangFoldLabel_(f.in), f.folded);
    EXPECT_EQ(gangLabelChars_(f.in), gangCodePoints_(f.printed));
  }
  // Label heights are whole multiples of the glyph's seven rows, so every glyph pixel is a square
  // of whole pixels. A DPI of 0 gives the same height as 300.
  EXPECT_EQ(gangLabelPx_(300), 49u);
  EXPECT_EQ(gangLabelPx_(0), 49u);
  EXPECT_EQ(gangLabelPx_(72), 14u);  // ceil(10.8) = 11, up to 14
  EXPECT_EQ(gangLabelPx_(10), 7u);

  // "ZB" at 300 DPI: every glyph pixel is 7 × 7; Z's top row is 1F, B's is 1E.
  WriterSettings s;
  s.sheetW = 100;
  s.padTo = 60;
  // The height field is 0 here, and the glyphs come out at the 49 rows that gangLabelPx_ gives for
  // 300 DPI.
  s.labels = {{4.6, 0, "zb"}};  // top row 5 (rounded half up)
  const auto d = decodeSpng(write({}, {}, s).blob);
  ASSERT_EQ(d.error, "");
  auto lit = [&](uint32_t x, uint32_t y) { return d.at(x, y, 3) == 230 && d.at(x, y, 0) == 20; };
  for (uint32_t y = 0; y < 60; ++y) {
    const int64_t row = int64_t(y) - 5;
    for (uint32_t x = 0; x < 100; ++x) {
      bool want = false;
      // Testing x >= 4 first matters because x is unsigned, and x - 4 would otherwise wrap to a
      // huge column.
      if (row >= 0 && row < 49 && x >= 4) {
        // A cell is six glyph columns, 42 pixels, and the sixth column is the space between
        // letters. For example x = 46 is cell 1, column 0, where B's top row 1E has its bit set; x
        // = 74 is column 4, where it has not.
        const uint32_t cell = (x - 4) / 42, col = (x - 4) % 42 / 7;
        const uint8_t zb[2][7] = {{0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
                                  {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}};
        want = cell < 2 && col < 5 && (zb[cell][row / 7] & (0x10 >> col));
      }
      EXPECT_EQ(lit(x, y), want) << x << "," << y;
      // Stops at the first wrong pixel, since a shifted label would otherwise report thousands.
      if (lit(x, y) != want) return;
    }
  }
}

TEST(WriterLabels, StayOffArtAndStopAtTheSheetEdge) {
  Image art = patterned(10, 10, 8, 8);
  std::vector<SheetSource> src = {{&art, 10, 10, "a"}};
  WriterSettings s;
  s.sheetW = 50;
  s.depth = 16;
  s.labels = {{0, 7, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"}};  // scale 1, far longer than the sheet
  const auto sheet = write({{0, 10, 0, false, false}}, src, s);
  const auto d = decodeSpng(sheet.blob);
  ASSERT_EQ(d.error, "");
  // M's first row is 11: columns 0 and 4 of each 6-column cell, from x = 4.
  for (uint32_t x = 0; x < 50; ++x) {
    const bool onArt = x >= 10 && x < 20;
    // M's top row lights columns 4, 8, 22, 26 and so on. Column 10, also part of a glyph, falls on
    // the piece, where the art must win.
    const bool glyph = x >= 4 && ((x - 4) % 6 == 0 || (x - 4) % 6 == 4);
    if (onArt) {
      EXPECT_EQ(d.at(x, 0, 0), art.sample(x - 10, 0, 0) * 257u);
    } else {
      // The label's alpha 230 is 0xE6 and is widened by 256, as the cut's is, so it reads 0xE600.
      EXPECT_EQ(d.at(x, 0, 3), glyph ? 0xE600 : 0) << x;
    }
  }
}

TEST(WriterOutput, ThreadsFileAndMemoryAgree) {
  std::vector<Art> arts;
  arts.push_back({patterned(400, 900, 8, 9), "a"});
  const auto src = sourcesOf(arts);
  const std::vector<SheetTake> take = {{0, 0, 0, false, false}, {0, 500, 100, true, false}, {0, 0, 1000, false, false}};
  WriterSettings s;
  s.sheetW = 1500;
  s.edge = 20;
  const auto two = write(take, src, s, 2);
  const auto five = write(take, src, s, 5);
  EXPECT_EQ(two.blob, five.blob);  // the parallel stream does not depend on the thread count
  expectMatchesModel(two, take, src, s);
  expectMatchesModel(write(take, src, s, 1), take, src, s);

  char path[] = "/tmp/korvu-writer-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  auto sink = makeFdSink(fd);
  SheetOutput out;
  // The output holds a plain pointer, so the sink must live until gangWrite_ has returned.
  out.sink = sink.get();
  out.compress.threads = 2;
  auto streamed = gangWrite_(take, src, s, out);
  close(fd);
  ASSERT_TRUE(streamed.ok());
  // With a sink the bytes go there and the blob stays empty; the byte count is still reported.
  EXPECT_TRUE(streamed->blob.empty());
  EXPECT_EQ(streamed->bytes, two.blob.size());
  // One byte of spare room lets a file that is too long be noticed, as the read would otherwise
  // stop at the expected size.
  std::vector<uint8_t> file(two.blob.size() + 1);
  FILE* f = std::fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  unlink(path);
  EXPECT_EQ(file, two.blob);

  std::string report;
  EXPECT_EQ(testcheck::pngcheck(two.blob, &report), 0) << report;
}

TEST(WriterOutput, ASinkThatFailsStopsTheSheetWithItsReason) {
  // Takes a block whole or refuses it, and a refused block uses up no room.
  struct Full final : ByteSink {
    size_t room = 0;
    bool write(std::span<const uint8_t> b) override {
      if (b.size() > room) return false;
      room -= b.size();
      return true;
    }
    std::string error() const override { return "No space left on device"; }
  };
  Image art = patterned(200, 200, 8, 10);
  std::vector<SheetSource> src = {{&art, 200, 200, "a"}};
  WriterSettings s;
  s.sheetW = 300;
  s.padTo = 3000;
  // Room 0 fails at the first byte. Room 40 holds the signature and IHDR, 8 + 25 bytes, but not
  // the 21 of pHYs. Room 5000 runs out in the image data, since 160,000 bytes of patterned art
  // hardly compress.
  for (size_t room : {size_t(0), size_t(40), size_t(5000)}) {
    Full full;
    full.room = room;
    SheetOutput out;
    out.sink = &full;
    const auto r = gangWrite_(std::vector<SheetTake>{{0, 0, 0, false, false}}, src, s, out);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "No space left on device");
  }
}

TEST(WriterPieces, DrawingOrderIsByTopThenPlacement) {
  Image a = patterned(4, 4, 8, 11), b = patterned(6, 2, 8, 12);
  std::vector<SheetSource> src = {{&a, 4, 4, "A"}, {&b, 6, 2, "B"}};
  WriterSettings s;
  s.sheetW = 40;
  s.edge = 3;
  // The tops are 10, 0 and 0, so the drawing order is B, the second A, then the first A. The
  // reported positions include the edge of 3, so B's x of 10 becomes 13.
  const auto sheet = write({{0, 0, 10, false, false}, {1, 10, 0, true, true}, {0, 20, 0, false, false}}, src, s);
  ASSERT_EQ(sheet.pieces.size(), 3u);
  EXPECT_EQ(sheet.pieces[0].itemNumber, "B");
  EXPECT_TRUE(sheet.pieces[0].turned && sheet.pieces[0].filler);
  EXPECT_EQ(sheet.pieces[0].x, 13);
  EXPECT_EQ(sheet.pieces[0].w, 2u);
  EXPECT_EQ(sheet.pieces[0].h, 6u);
  EXPECT_EQ(sheet.pieces[1].x, 23);
  EXPECT_EQ(sheet.pieces[2].y, 13);
}

// Calls gangWrite_ directly because write() expects success. A width of 0 is refused with the same
// message as one that is far too large.
TEST(WriterLimits, TooLargeIsRefusedBeforeAnythingIsAllocated) {
  WriterSettings s;
  s.sheetW = 0;
  EXPECT_EQ(gangWrite_({}, {}, s).error(), "The sheet is too large to write.");
  s.sheetW = 0x7fffffff;
  EXPECT_EQ(gangWrite_({}, {}, s).error(), "The sheet is too large to write.");
}

}  // namespace
}  // namespace korvu
