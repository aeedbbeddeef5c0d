/*
 * Counts visible, semi-transparent and soft pixels in one pass over the alpha channel, then turns
 * the soft share into a percentage and a halo flag. The thresholds are scaled to the image's depth
 * first, so one template serves both pixel sizes.
 */
#include "alpha_stats.h"

#include <cmath>

#include "trim.h"

namespace korvu {

namespace {

template <class T>
AlphaStats statsOf(const T* px, uint32_t w, uint32_t h, uint32_t lo, uint32_t hi) {
  AlphaStats s;
  auto a = [&](size_t x, size_t y) -> uint32_t { return px[(y * w + x) * 4 + 3]; };
  auto isSemi = [&](uint32_t v) { return v >= lo && v <= hi; };
  for (size_t y = 0; y < h; ++y) {
    for (size_t x = 0; x < w; ++x) {
      const uint32_t v = a(x, y);
      if (v < lo) continue;
      ++s.visible;
      if (v > hi) continue;
      ++s.semi;
      // Must precede the neighbour reads: at y = 0, y - 1 would wrap around.
      if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) continue;
      if (isSemi(a(x - 1, y)) && isSemi(a(x + 1, y)) && isSemi(a(x, y - 1)) && isSemi(a(x, y + 1))) ++s.soft;
    }
  }
  return s;
}

}  // namespace

AlphaStats gangAlphaStats_(const Image& img) {
  const uint32_t scale = img.depth == 16 ? 257 : 1;
  const uint32_t lo = (uint32_t(std::floor(GANG_FAINT_ * 255)) + 1) * scale;
  const uint32_t hi = GANG_SEMI_MAX_ * scale;
  AlphaStats s = img.depth == 16 ? statsOf(img.px16(), img.w, img.h, lo, hi) : statsOf(img.px8(), img.w, img.h, lo, hi);
  // Rounded before the halo test: 24 soft of 2500 visible is 0.96 %, kept as 1.0 and flagged.
  if (s.visible > 0) s.softPct = std::floor(double(s.soft) / double(s.visible) * 1000 + 0.5) / 10;
  s.haloRisk = s.softPct >= GANG_HALO_PCT_;
  return s;
}

}  // namespace korvu
