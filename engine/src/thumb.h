// Design thumbnails: a small 8-bit RGBA PNG of the whole design, at most
// THUMB_MAX pixels on its longer side and never enlarged, plus the box of its
// visible pixels mapped back to the design's own pixels (a trim box that is
// good enough for a card when the design is too large to decode just for that).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image.h"
#include "result.h"

namespace korvu {

inline constexpr uint32_t THUMB_MAX = 400;
inline constexpr const char* THUMB_FAILED = "The image could not be shown";

struct ThumbSize {
  uint32_t w = 1;
  uint32_t h = 1;
  double scale = 1;  // thumbnail pixels per design pixel, at most 1
  bool operator==(const ThumbSize&) const = default;
};

// s = min(1, THUMB_MAX / max(W, H)); each side max(1, round(side × s)).
ThumbSize thumbSize(uint32_t w, uint32_t h);

// A box of thumbnail pixels (first column/row x0, y0; size w, h) as a box of
// the w × h design: x = max(0, floor(x0 / s)), w = min(W, ceil((x1 + 1) / s)) − x,
// likewise down. Errs on the side of a larger box.
PixelBox thumbBoxToDesign(const PixelBox& box, uint32_t w, uint32_t h, double scale);

struct Thumbnail {
  std::vector<uint8_t> png;      // 8-bit RGBA PNG
  std::optional<PixelBox> trim;  // pixels with alpha ≠ 0, in design pixels; none when all clear
  double scale = 1;
  uint32_t w = 0;
  uint32_t h = 0;
};

// The thumbnail of a decoded image, by area averaging on premultiplied alpha.
// Reads only; runs on the calling thread. Fails with THUMB_FAILED.
Result<Thumbnail> makeThumb(const Image& img);

// An 8-bit RGBA image (w × h × 4 bytes) as a PNG file.
std::vector<uint8_t> encodeRgba8Png(uint32_t w, uint32_t h, std::span<const uint8_t> rgba);

}  // namespace korvu
