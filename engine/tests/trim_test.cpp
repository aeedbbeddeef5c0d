// Trim box, dust stripping and alpha statistics on small images made from
// alpha maps.
#include <gtest/gtest.h>

#include "alpha_stats.h"
#include "trim.h"

namespace korvu {
namespace {

// An image whose alphas are given row by row; colour samples are 100.
Image alphaMap(uint32_t w, uint32_t h, int depth, const std::vector<uint32_t>& alphas) {
  Image img = *gangNewImage_(w, h, depth);
  for (size_t i = 0; i < img.pixels(); ++i) {
    // Colour is 100 even where alpha is 0, so a test can tell a pixel that was wiped from one that
    // was left alone.
    for (int c = 0; c < 3; ++c) {
      if (depth == 16) img.px16()[i * 4 + c] = 100;
      else img.px8()[i * 4 + c] = 100;
    }
    // The map is read row by row at index y * w + x, so it must hold at least w * h values; each
    // is cut to the width of the sample.
    if (depth == 16) img.px16()[i * 4 + 3] = uint16_t(alphas[i]);
    else img.px8()[i * 4 + 3] = uint8_t(alphas[i]);
  }
  return img;
}

// With w or h at 0 the map is empty and the loop in alphaMap never runs, which is how the table
// gets its empty image.
Image filled(uint32_t w, uint32_t h, int depth, uint32_t a) {
  return alphaMap(w, h, depth, std::vector<uint32_t>(size_t(w) * h, a));
}

TEST(Trim, BoxAndDustTable) {
  std::vector<uint32_t> spot(20 * 12, 0);
  spot[9 * 20 + 5] = 255;
  std::vector<uint32_t> faint(6 * 4, 0);
  // Indexes 0, 7 and 23 of a map 6 wide are (0,0), (1,1) and (5,3). The first and last are
  // opposite corners, so at level 0 the box is the whole 6 × 4.
  faint[0] = 7, faint[7] = 3, faint[23] = 1;
  std::vector<uint32_t> two(8 * 6, 0);
  // Alpha 8 at (6,1) is just above the default threshold of 7 and 200 sits at (2,4). The box spans
  // columns 2 to 6 and rows 1 to 4, hence 5 × 4.
  two[1 * 8 + 6] = 8, two[4 * 8 + 2] = 200;
  // An empty level asks for the default threshold, and an empty box means that no pixel is above
  // it. The cleared count leaves out pixels that had alpha 0 already.
  struct Case {
    const char* what;
    Image img;
    std::optional<double> level;
    std::optional<PixelBox> box;
    size_t cleared;
  };
  const std::vector<Case> cases = {
      {"one pixel at 5,9", alphaMap(20, 12, 8, spot), {}, PixelBox{5, 9, 1, 1}, 0},
      {"only alphas up to 7", alphaMap(6, 4, 8, faint), {}, std::nullopt, 3},
      {"level 0 keeps every alpha above 0", alphaMap(6, 4, 8, faint), 0.0, PixelBox{0, 0, 6, 4}, 0},
      {"corners of two pixels", alphaMap(8, 6, 8, two), {}, PixelBox{2, 1, 5, 4}, 0},
      {"16-bit alpha 1966", filled(3, 2, 16, 1966), {}, std::nullopt, 6},
      {"16-bit alpha 1967", filled(3, 2, 16, 1967), {}, PixelBox{0, 0, 3, 2}, 0},
      {"fully clear", filled(4, 4, 8, 0), {}, std::nullopt, 0},
      {"opaque", filled(4, 3, 8, 255), {}, PixelBox{0, 0, 4, 3}, 0},
      {"empty image", filled(0, 0, 8, 0), {}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gangTrimBox_(c.img, c.level), c.box) << c.what;
    // Stripping works in place, so it gets a copy and c.img stays as the record of what each pixel
    // was.
    Image stripped = c.img;
    EXPECT_EQ(gangStripDust_(stripped, c.level), c.cleared) << c.what;
    for (size_t i = 0; i < stripped.pixels(); ++i) {
      const uint32_t a = stripped.depth == 16 ? stripped.px16()[i * 4 + 3] : stripped.px8()[i * 4 + 3];
      const uint32_t was = c.img.depth == 16 ? c.img.px16()[i * 4 + 3] : c.img.px8()[i * 4 + 3];
      const uint32_t r = stripped.depth == 16 ? stripped.px16()[i * 4] : stripped.px8()[i * 4];
      // A pixel exactly at the threshold is still dust. Alpha 0 is not, so its colour must survive
      // as 100.
      if (was > 0 && was <= gangFaintThreshold_(c.img.depth, c.level)) {
        EXPECT_EQ(a, 0u) << c.what;
        EXPECT_EQ(r, 0u) << c.what;
      } else {
        EXPECT_EQ(a, was) << c.what;
        EXPECT_EQ(r, 100u) << c.what << ": untouched pixels keep their colour, clear ones too";
      }
    }
  }
}

// The level is a fraction of the full sample range: 0.0 gives 0 and 1.0 gives 65535. The 16-bit
// default is not the 8-bit one widened, since 7 * 257 is 1799.
TEST(Trim, FaintThresholds) {
  EXPECT_EQ(gangFaintThreshold_(8, {}), 7u);
  EXPECT_EQ(gangFaintThreshold_(16, {}), 1966u);
  EXPECT_EQ(gangFaintThreshold_(8, 0.0), 0u);
  EXPECT_EQ(gangFaintThreshold_(16, 1.0), 65535u);
}

TEST(AlphaStats, Table) {
  struct Case {
    const char* what;
    Image img;
    AlphaStats want;
  };
  std::vector<uint32_t> edge = {231, 230, 8, 7};
  // In a 3 × 3 image only the centre has a semi-transparent pixel on every side, so 1 of 9 is
  // soft, 11.1 %. The 16-bit limits are the 8-bit ones times 257: 8 gives 2056 and 230 gives
  // 59110.
  const std::vector<Case> cases = {
      {"opaque", filled(5, 4, 8, 255), {20, 0, 0, 0, false}},
      {"3x3 at 128", filled(3, 3, 8, 128), {9, 9, 1, 11.1, true}},
      {"one pixel tall", filled(9, 1, 8, 128), {9, 9, 0, 0, false}},
      {"one pixel wide", filled(1, 9, 8, 128), {9, 9, 0, 0, false}},
      {"231 visible only, 230 semi, 8 visible, 7 not", alphaMap(4, 1, 8, edge), {3, 2, 0, 0, false}},
      {"clear", filled(4, 4, 8, 0), {0, 0, 0, 0, false}},
      {"16-bit 2055 not visible", filled(3, 3, 16, 2055), {0, 0, 0, 0, false}},
      {"16-bit 2056 soft centre", filled(3, 3, 16, 2056), {9, 9, 1, 11.1, true}},
      {"16-bit 59111 not semi", filled(3, 3, 16, 59111), {9, 0, 0, 0, false}},
      {"16-bit 59110 semi", filled(3, 3, 16, 59110), {9, 9, 1, 11.1, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(gangAlphaStats_(c.img), c.want) << c.what;
}

TEST(AlphaStats, AntiAliasedEdgeIsNotSoftButAGlowIs) {
  // A 100 × 100 opaque square with a one-pixel edge at 128: no soft pixels.
  std::vector<uint32_t> a(120 * 120, 0);
  // The loops cover 102 × 102 pixels: the ring at 9 and 110 is the edge, and 10 to 109 is the
  // opaque square.
  for (int y = 9; y < 111; ++y)
    for (int x = 9; x < 111; ++x) a[y * 120 + x] = (x == 9 || y == 9 || x == 110 || y == 110) ? 128 : 255;
  const AlphaStats crisp = gangAlphaStats_(alphaMap(120, 120, 8, a));
  EXPECT_EQ(crisp.soft, 0u);
  EXPECT_FALSE(crisp.haloRisk);
  // The same square with a ten-pixel glow around it.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if (a[y * 120 + x] != 255) a[y * 120 + x] = 60;
  const AlphaStats glow = gangAlphaStats_(alphaMap(120, 120, 8, a));
  EXPECT_GT(glow.soft, 0u);
  EXPECT_TRUE(glow.haloRisk);
  // softPct rounds half up at one decimal: 1 soft of 16 visible is 6.25 %, shown 6.3.
  const std::vector<uint32_t> one = {255, 128, 255, 255, 128, 128, 128, 255, 255, 128, 255, 255, 255, 255, 255, 255};
  // The soft pixel is (1,1). Its four side neighbours are 128 while its diagonal ones are 255, so
  // diagonals must not count against it.
  const AlphaStats r = gangAlphaStats_(alphaMap(4, 4, 8, one));
  EXPECT_EQ(r, (AlphaStats{16, 5, 1, 6.3, true}));
}

}  // namespace
}  // namespace korvu
