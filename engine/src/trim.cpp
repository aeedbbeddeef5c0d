/*
 * Turns the faint level into an alpha threshold on the image's own sample scale, then either
 * measures the box of pixels above it or clears the visible ones up to it. Both operations choose
 * the 8-bit or 16-bit template by depth, so depth must match the stored samples.
 */
#include "trim.h"

#include <algorithm>
#include <cmath>

namespace korvu {

namespace {

// Each row is searched from both ends, so a design with a wide clear border
// costs little more than its art.
template <class T>
std::optional<PixelBox> trimOf(const T* px, uint32_t w, uint32_t h, uint32_t t) {
  uint32_t left = w, right = 0, top = h, bottom = 0;
  bool any = false;
  for (uint32_t y = 0; y < h; ++y) {
    const T* row = px + size_t(y) * w * 4;
    uint32_t first = w, last = 0;
    for (uint32_t x = 0; x < w; ++x) {
      if (row[size_t(x) * 4 + 3] > t) {
        first = x;
        break;
      }
    }
    // A row with nothing above the threshold must not touch the box.
    if (first == w) continue;
    // Stops at first at the latest, a pixel already known to pass, so last is set for each row
    // that gets here.
    for (uint32_t x = w; x-- > first;) {
      if (row[size_t(x) * 4 + 3] > t) {
        last = x;
        break;
      }
    }
    any = true;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  if (!any) return std::nullopt;
  // Both ends are inclusive: columns 3 to 7 make a width of 5.
  return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

template <class T>
size_t stripOf(T* px, size_t pixels, uint32_t t) {
  size_t n = 0;
  for (size_t i = 0; i < pixels; ++i) {
    T* p = px + i * 4;
    // Pixels with alpha 0 keep their colour values and are not counted.
    if (p[3] > 0 && p[3] <= t) {
      p[0] = p[1] = p[2] = p[3] = 0;
      ++n;
    }
  }
  return n;
}

}  // namespace

uint32_t gangFaintThreshold_(int depth, std::optional<double> faint) {
  double f = faint.value_or(GANG_FAINT_);
  if (!(f >= 0)) f = 0;  // NaN too
  f = std::min(f, 1.0);
  return uint32_t(std::floor(f * (depth == 16 ? 65535.0 : 255.0)));
}

std::optional<PixelBox> gangTrimBox_(const Image& img, std::optional<double> faint) {
  const uint32_t t = gangFaintThreshold_(img.depth, faint);
  return img.depth == 16 ? trimOf(img.px16(), img.w, img.h, t) : trimOf(img.px8(), img.w, img.h, t);
}

size_t gangStripDust_(Image& img, std::optional<double> faint) {
  const uint32_t t = gangFaintThreshold_(img.depth, faint);
  return img.depth == 16 ? stripOf(img.px16(), img.pixels(), t) : stripOf(img.px8(), img.pixels(), t);
}

}  // namespace korvu
