// The decoded image: the engine's one image record. The PNG reader makes it,
// trimming and dust stripping read and clear it, scaling makes new ones at
// 300 DPI, and the sheet writer reads it row by row.
//
// Samples. `px` holds w × h × 4 samples (R, G, B, A per pixel, rows from the
// top-left, straight alpha). At depth 8 each sample is one byte. At depth 16
// each sample is a native-endian uint16_t taking two bytes of `px`; read and
// write them through px16(), never byte by byte (the order of the two bytes is
// the machine's, not PNG's big-endian order). Fully opaque is full() (255 or
// 65535).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "result.h"

namespace korvu {

// A rectangle in an image's pixels: the trim box, and the source box of scaling.
struct PixelBox {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t w = 0;
  uint32_t h = 0;
  bool operator==(const PixelBox&) const = default;
};

struct Image {
  uint32_t w = 0;
  uint32_t h = 0;
  int depth = 8;                            // 8 or 16: bits per sample of px
  std::vector<uint8_t> px;                  // see the header comment for the layout
  std::optional<double> dpi;                // one decimal, or none
  std::optional<std::vector<uint8_t>> icc;  // whole iCCP chunk data, or none
  bool srgb = false;
  bool color = true;

  // Bytes per sample of px (1 or 2) and the opaque sample value.
  size_t sampleBytes() const { return depth == 16 ? 2 : 1; }
  uint32_t full() const { return depth == 16 ? 65535u : 255u; }
  size_t pixels() const { return size_t(w) * h; }
  // Bytes of one row of px.
  size_t rowBytes() const { return size_t(w) * 4 * sampleBytes(); }
  PixelBox whole() const { return PixelBox{0, 0, w, h}; }

  const uint8_t* px8() const { return px.data(); }
  uint8_t* px8() { return px.data(); }
  const uint16_t* px16() const { return reinterpret_cast<const uint16_t*>(px.data()); }
  uint16_t* px16() { return reinterpret_cast<uint16_t*>(px.data()); }

  // Sample c (0 R, 1 G, 2 B, 3 A) of pixel (x, y), at the image's own depth.
  uint32_t sample(uint32_t x, uint32_t y, int c) const {
    const size_t i = (size_t(y) * w + x) * 4 + size_t(c);
    return depth == 16 ? px16()[i] : px8()[i];
  }
  uint32_t alpha(uint32_t x, uint32_t y) const { return sample(x, y, 3); }
};

// The byte size of px for a w × h image at `depth`, or none when it does not
// fit in memory on this build (size_t is 32 bits on wasm32).
inline std::optional<size_t> gangPxBytes_(uint64_t w, uint64_t h, int depth) {
  const uint64_t per = depth == 16 ? 8 : 4;
  const uint64_t limit =
      std::min<uint64_t>(std::numeric_limits<size_t>::max() / 2, std::numeric_limits<uint64_t>::max() / 16);
  if (w != 0 && h > limit / per / w) return std::nullopt;
  return size_t(w * h * per);
}

inline const char* const GANG_TOO_LARGE_ = "image too large for memory";

// A new image of the given size and depth with every sample 0 (dpi none,
// icc none, srgb false, color true), or the failure GANG_TOO_LARGE_.
Result<Image> gangNewImage_(uint32_t w, uint32_t h, int depth);

}  // namespace korvu
