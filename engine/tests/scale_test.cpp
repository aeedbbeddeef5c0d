// Pixel sizes, the choice of scaling method, and what each method keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "scale.h"

namespace korvu {
namespace {

// Every sample comes from a seeded mt19937, so one seed gives the same image on each run. Alpha is
// random as well, which makes the filters meet clear, faint and opaque pixels side by side. The
// profile bytes, the sRGB flag and 72 dpi are there so that a test can see which of them a
// resample carries over.
Image noise(uint32_t w, uint32_t h, int depth, uint32_t seed) {
  Image img = *gangNewImage_(w, h, depth);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < img.pixels() * 4; ++i) {
    if (depth == 16) img.px16()[i] = uint16_t(rng());
    else img.px8()[i] = uint8_t(rng());
  }
  img.icc = std::vector<uint8_t>{1, 2, 3};
  img.srgb = true;
  img.dpi = 72.0;
  return img;
}

// The colour is given in the image's own depth. The casts keep only the low bits, so a 16-bit
// value passed with depth 8 would lose its high byte.
Image flat(uint32_t w, uint32_t h, int depth, std::array<uint32_t, 4> rgba) {
  Image img = *gangNewImage_(w, h, depth);
  for (size_t i = 0; i < img.pixels(); ++i)
    for (int c = 0; c < 4; ++c) {
      if (depth == 16) img.px16()[i * 4 + c] = uint16_t(rgba[c]);
      else img.px8()[i * 4 + c] = uint8_t(rgba[c]);
    }
  return img;
}

// The filters written out directly, pixel by pixel in double precision, as an
// independent check of the separable, threaded implementation.
std::array<double, 4> referencePixel(const Image& s, uint32_t dw, uint32_t dh, uint32_t x, uint32_t y, bool area) {
  const double m = s.full();
  auto pre = [&](int64_t i, int64_t j, int c) {
    // Neighbours beyond the border read the nearest edge pixel: column -1 reads column 0. The
    // indices are signed so that they can go below zero before the clamp.
    i = std::clamp<int64_t>(i, 0, s.w - 1), j = std::clamp<int64_t>(j, 0, s.h - 1);
    const double a = s.sample(uint32_t(i), uint32_t(j), 3) / m;
    // Colour is weighted by its alpha before any summing, so a clear pixel adds nothing to the
    // colour around it.
    return c == 3 ? a : s.sample(uint32_t(i), uint32_t(j), c) / m * a;
  };
  std::array<double, 4> v{};
  if (area) {
    // The target pixel covers this span of the source. From 13 columns to 5, target 1 covers 2.6
    // to 5.2.
    const double x0 = double(x) * s.w / dw, x1 = double(x + 1) * s.w / dw;
    const double y0 = double(y) * s.h / dh, y1 = double(y + 1) * s.h / dh;
    double ws = 0;
    // The 1e-9 stops a span end that rounding left a hair above a whole number from pulling in
    // another row or column of almost no overlap.
    for (int64_t j = int64_t(std::floor(y0)); j < y1 - 1e-9; ++j)
      for (int64_t i = int64_t(std::floor(x0)); i < x1 - 1e-9; ++i) {
        // The weight is the area of the source pixel that lies inside the span. For 2.6 to 5.2,
        // columns 2, 3, 4 and 5 count 0.4, 1, 1 and 0.2 across.
        const double w =
            (std::min(i + 1.0, x1) - std::max(double(i), x0)) * (std::min(j + 1.0, y1) - std::max(double(j), y0));
        ws += w;
        for (int c = 0; c < 4; ++c) v[c] += w * pre(i, j, c);
      }
    for (auto& c : v) c /= ws;
  } else {
    // A Catmull-Rom cubic through four neighbours: t = 0 gives p1 exactly and t = 1 gives p2.
    auto cr = [](double p0, double p1, double p2, double p3, double t) {
      return 0.5 * (2 * p1 + (-p0 + p2) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                    (-p0 + 3 * p1 - 3 * p2 + p3) * t * t * t);
    };
    // Pixel centres are mapped onto each other, hence the halves. From 9 rows to 20, target 0
    // lands at -0.275; floor gives row -1 and a fraction of 0.725, where truncation would give row
    // 0 and a negative fraction.
    const double sx = (x + 0.5) * s.w / dw - 0.5, sy = (y + 0.5) * s.h / dh - 0.5;
    const int64_t x0 = int64_t(std::floor(sx)), y0 = int64_t(std::floor(sy));
    for (int c = 0; c < 4; ++c) {
      double r[4];
      for (int k = 0; k < 4; ++k) {
        const int64_t j = y0 - 1 + k;
        // Four rows are each interpolated across first, then the four results are interpolated
        // down.
        r[k] = cr(pre(x0 - 1, j, c), pre(x0, j, c), pre(x0 + 1, j, c), pre(x0 + 2, j, c), sx - x0);
      }
      v[c] = cr(r[0], r[1], r[2], r[3], sy - y0);
    }
  }
  // The cubic can overshoot its inputs, so alpha is brought back into 0 to 1 before it divides the
  // colour, and the quotient is clamped again.
  const double a = std::clamp(v[3], 0.0, 1.0);
  std::array<double, 4> out;
  for (int c = 0; c < 3; ++c) out[c] = std::floor((a > 0 ? std::clamp(v[c] / a, 0.0, 1.0) : 0) * m + 0.5);
  out[3] = std::floor(a * m + 0.5);
  return out;
}

// The source is 13 by 9. The area average is expected where neither side grows, 13 by 2 included;
// growth on one side alone, as in 40 by 5, already means the cubic.
TEST(Scale, FiltersMatchAPlainPixelByPixelVersion) {
  for (int depth : {8, 16}) {
    const Image src = noise(13, 9, depth, 3);
    struct Case {
      uint32_t w, h;
      bool area;
    };
    for (const Case c :
         {Case{5, 4, true}, Case{13, 2, true}, Case{29, 20, false}, Case{40, 5, false}, Case{17, 9, false}}) {
      const Image out = *gangResample_(src, src.whole(), c.w, c.h);
      const double tol = depth == 16 ? 2 : 1;  // float sums against double
      for (uint32_t y = 0; y < c.h; ++y)
        for (uint32_t x = 0; x < c.w; ++x) {
          const auto want = referencePixel(src, c.w, c.h, x, y, c.area);
          // Dividing by a small alpha magnifies rounding errors in the colour, so pixels whose
          // wanted alpha is below 8 (16 at 16 bits) get 64 times the tolerance.
          for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(double(out.sample(x, y, k)), want[k], want[3] < 8 * (depth / 8) ? 64 * tol : tol)
                << depth << " " << c.w << "x" << c.h << " at " << x << "," << y << " channel " << k;
        }
    }
  }
}

TEST(Scale, PixelSizes) {
  struct Case {
    PixelBox box;
    double dpi;
    PxSize want;
  };
  // Each side is box × 300 / dpi, rounded to nearest: 1000 at 72 dpi gives 4166.7, so 4167, and
  // 700 at 96 gives 2187.5, so 2188. A result below one pixel becomes 1, and a dpi of 0 gives the
  // largest 32-bit value.
  const Case cases[] = {
      {{0, 0, 1000, 700}, 72, {4167, 2917}},
      {{0, 0, 1000, 700}, 150, {2000, 1400}},
      {{0, 0, 1000, 700}, 300, {1000, 700}},
      {{0, 0, 1000, 700}, 600, {500, 350}},
      {{0, 0, 3, 1}, 600, {2, 1}},
      {{0, 0, 3, 1}, 240, {4, 1}},
      {{0, 0, 3, 1}, 96, {9, 3}},
      {{0, 0, 1000, 700}, 96, {3125, 2188}},
      {{0, 0, 1, 1}, 100000, {1, 1}},
      {{0, 0, 2, 2}, 0, {4294967295u, 4294967295u}},
  };
  for (const auto& c : cases) EXPECT_EQ(gangPxSize_(c.box, c.dpi, gangExportDpi_()), c.want) << c.dpi;
  EXPECT_EQ(gangExportDpi_(), 300);
}

TEST(Scale, SameSizeCopiesAndRepetitionRepeats) {
  const Image src = noise(7, 5, 8, 1);
  const PixelBox box{2, 1, 3, 2};
  const Image same = *gangResample_(src, box, 3, 2);
  const Extracted e = gangExtract_(src, box);
  ASSERT_TRUE(e.copied());
  EXPECT_EQ(same.px, std::vector<uint8_t>(e.bytes().begin(), e.bytes().end()));
  // The result carries the export resolution and not the source's 72, while the profile and the
  // sRGB flag come along unchanged.
  EXPECT_EQ(same.dpi, 300.0);
  EXPECT_EQ(same.icc, src.icc);
  EXPECT_TRUE(same.srgb);

  // The whole image is a view, not a copy; moving it in hands its samples over.
  const Extracted whole = gangExtract_(src, src.whole());
  EXPECT_FALSE(whole.copied());
  EXPECT_EQ(whole.bytes().data(), src.px.data());
  Image moved = src;
  // The address is noted before the move; finding it again in the result shows that the same
  // allocation was handed on.
  const uint8_t* buffer = moved.px.data();
  // The box is taken from src and not from moved, so it does not depend on the order in which the
  // arguments are evaluated.
  auto keptR = gangResample_(std::move(moved), src.whole(), 7, 5);
  const Image kept = std::move(keptR).value();
  EXPECT_EQ(kept.px.data(), buffer);
  EXPECT_EQ(kept.px, src.px);

  // Integer division maps a target back to its source: with K = 3, target column 4 reads box
  // column 1, which is source column 3.
  for (uint32_t K : {2u, 3u}) {
    const Image rep = *gangResample_(src, box, 3 * K, 2 * K);
    for (uint32_t y = 0; y < rep.h; ++y)
      for (uint32_t x = 0; x < rep.w; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(rep.sample(x, y, c), src.sample(box.x + x / K, box.y + y / K, c)) << K;
  }
}

TEST(Scale, AreaAverageOverUnevenSpans) {
  // 3 × 1 to 2 × 1: spans [0, 1.5) and [1.5, 3); premultiplied, so the clear
  // middle pixel lends no colour.
  Image src = *gangNewImage_(3, 1, 8);
  const uint8_t px[] = {200, 100, 0, 255, 0, 0, 0, 0, 50, 60, 70, 255};
  std::copy(std::begin(px), std::end(px), src.px.begin());
  const Image out = *gangResample_(src, src.whole(), 2, 1);
  // Left: weights 1 and 0.5; alpha (255·1 + 0)/1.5 = 170; colour keeps 200,100,0.
  const std::vector<uint8_t> want = {200, 100, 0, 170, 50, 60, 70, 170};
  // On the right the middle pixel weighs 0.5 and the last 1, so alpha is again 255/1.5 = 170 and
  // the colour stays 50, 60, 70.
  EXPECT_EQ(out.px, want);
}

TEST(Scale, FiltersKeepAnOpaqueSingleColourExactly) {
  for (int depth : {8, 16}) {
    const std::array<uint32_t, 4> c8 = {201, 13, 77, 255}, c16 = {51234, 3, 40000, 65535};
    const auto& c = depth == 16 ? c16 : c8;
    const Image src = flat(31, 17, depth, c);
    // These sizes grow both sides, shrink both, and widen while shortening. Weights that did not
    // sum to one, or a loss in dividing alpha back out, would show as a sample off by one.
    for (auto [w, h] : {std::pair{50u, 40u}, std::pair{12u, 9u}, std::pair{40u, 10u}}) {
      const Image out = *gangResample_(src, src.whole(), w, h);
      ASSERT_EQ(out.depth, depth);
      for (uint32_t y = 0; y < out.h; ++y)
        for (uint32_t x = 0; x < out.w; ++x)
          for (int k = 0; k < 4; ++k) ASSERT_EQ(out.sample(x, y, k), c[k]) << depth << " " << w << "x" << h;
    }
  }
}

TEST(Scale, ClearAreasStayClearWithNoColour) {
  // Colour hidden under alpha 0 must not leak into clear target pixels.
  Image src = flat(20, 20, 8, {255, 0, 0, 0});
  // An opaque green block of 4 by 4 in the middle of clear red.
  for (uint32_t y = 8; y < 12; ++y)
    for (uint32_t x = 8; x < 12; ++x)
      for (int c = 0; c < 4; ++c) src.px8()[(y * 20 + x) * 4 + c] = uint8_t(c == 1 ? 200 : c == 3 ? 255 : 0);
  for (auto [w, h] : {std::pair{47u, 47u}, std::pair{9u, 9u}}) {
    const Image out = *gangResample_(src, src.whole(), w, h);
    // At 9 wide, column 3 spans source columns 6.67 to 8.89 and so reaches the block's columns,
    // but row 0 spans rows 0 to 2.22 and stays clear of it.
    for (uint32_t x = 0; x < 4; ++x) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(out.sample(x, 0, c), 0u) << w;
    }
    // Where the art is, no red from the clear surround creeps in.
    EXPECT_EQ(out.sample(w / 2, h / 2, 0), 0u);
    EXPECT_GT(out.sample(w / 2, h / 2, 1), 150u);
  }
}

TEST(Scale, MethodChoiceBySizes) {
  const Image src = noise(3, 1, 8, 4);
  // Exactly 3× both ways: repeated, every target a copy of its source pixel.
  const Image rep = *gangResample_(src, src.whole(), 9, 3);
  for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(rep.sample(x, 2, 0), src.sample(x / 3, 0, 0));
  // Wider only (3 × 1 to 4 × 1): cubic. At 4 targets over 3 sources target 0
  // samples at x = -0.125, so it is the first pixel pulled towards the second.
  const Image cubic = *gangResample_(src, src.whole(), 4, 1);
  EXPECT_EQ(cubic.w, 4u);
  // Different whole factors across and down are not repetition: filtered.
  const Image flatSrc = flat(2, 2, 8, {10, 20, 30, 255});
  const Image mixed = *gangResample_(flatSrc, flatSrc.whole(), 4, 6);
  EXPECT_EQ(mixed.sample(3, 5, 2), 30u);
}

TEST(Scale, SixteenBitStaysSixteenAndThreadsDoNotChangeTheResult) {
  for (int depth : {8, 16}) {
    const Image src = noise(61, 43, depth, 7);
    // 122 by 86 is twice the whole source but 2.44 by 2.15 times the box, so it is no whole-number
    // repeat.
    for (auto [w, h] : {std::pair{150u, 97u}, std::pair{29u, 20u}, std::pair{122u, 86u}}) {
      const Image one = *gangResample_(src, PixelBox{3, 2, 50, 40}, w, h, 1);
      const Image many = *gangResample_(src, PixelBox{3, 2, 50, 40}, w, h, 7);
      EXPECT_EQ(one.depth, depth);
      EXPECT_EQ(one.px.size(), size_t(w) * h * 4 * (depth / 8));
      EXPECT_EQ(one.px, many.px) << depth << " " << w;
    }
  }
}

TEST(Scale, Failures) {
  const Image src = noise(4, 4, 8, 1);
  // The box starts at column 2 and is 3 wide, so it ends at 5 in an image of 4 columns.
  EXPECT_FALSE(gangResample_(src, PixelBox{2, 2, 3, 1}, 5, 5).ok());
  // The pixel count just fits in 64 bits, but four samples for each pixel do not, so a plain byte
  // count would wrap.
  EXPECT_EQ(gangResample_(src, src.whole(), 4294967295u, 4294967295u).error(), GANG_TOO_LARGE_);
  // A target of zero is raised to one pixel on each side.
  const Image tiny = *gangResample_(src, src.whole(), 0, 0);
  EXPECT_EQ(tiny.w, 1u);
  EXPECT_EQ(tiny.h, 1u);
}

}  // namespace
}  // namespace korvu
