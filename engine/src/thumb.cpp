/*
 * Shrinks a decoded image, brings it to 8 bits, finds its visible box and packs the pixels into a
 * PNG built in memory. makeThumb drives the other functions in that order. The scale from
 * thumbSize sets the resampled size and later maps the box back to design pixels, so both steps
 * must share it.
 */
#include "thumb.h"

#include <algorithm>
#include <cmath>

#include "codec.h"
#include "png_chunk.h"
#include "scale.h"
#include "trim.h"

namespace korvu {

namespace {

// Half up, as the interface's Math.round: both sides must size a thumbnail alike.
uint32_t roundSide(double v) { return uint32_t(std::max(1.0, std::floor(v + 0.5))); }

void append(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  const PngChunk c = gangChunk_(type, data);
  out.insert(out.end(), c.head.begin(), c.head.end());
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), c.crc.begin(), c.crc.end());
}

}  // namespace

ThumbSize thumbSize(uint32_t w, uint32_t h) {
  // The 1 inside the max prevents a division by zero. A 4000 × 2 design gives s = 0.1 and a height
  // of 0.2, which roundSide lifts to 1.
  const double s = std::min(1.0, double(THUMB_MAX) / double(std::max<uint32_t>({w, h, 1})));
  return {roundSide(w * s), roundSide(h * s), s};
}

PixelBox thumbBoxToDesign(const PixelBox& box, uint32_t w, uint32_t h, double scale) {
  // Edges round outward: at scale 0.4, columns 11 to 14 give x = floor(27.5) = 27 and right =
  // ceil(37.5) = 38, so the width is 11.
  const double x = std::max(0.0, std::floor(box.x / scale));
  const double y = std::max(0.0, std::floor(box.y / scale));
  const double right = std::min(double(w), std::ceil((double(box.x) + box.w) / scale));
  const double bottom = std::min(double(h), std::ceil((double(box.y) + box.h) / scale));
  return {uint32_t(x), uint32_t(y), uint32_t(std::max(0.0, right - x)), uint32_t(std::max(0.0, bottom - y))};
}

std::vector<uint8_t> encodeRgba8Png(uint32_t w, uint32_t h, std::span<const uint8_t> rgba) {
  // Every row with the Sub filter: neighbouring pixels of a smoothed picture
  // are close, so the differences deflate well at no cost worth measuring.
  const size_t row = size_t(w) * 4;
  std::vector<uint8_t> lines;
  lines.reserve((row + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = rgba.data() + y * row;
    lines.push_back(1);
    // Differences wrap modulo 256, so 10 after 250 is stored as 16. The first pixel has no left
    // neighbour and subtracts 0.
    for (size_t i = 0; i < row; ++i) lines.push_back(uint8_t(src[i] - (i >= 4 ? src[i - 4] : 0)));
  }
  const std::vector<uint8_t> z = codec::deflateZlib(lines);

  uint8_t ihdr[13] = {};
  gangPutU32_(ihdr, w);
  gangPutU32_(ihdr + 4, h);
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = 6;  // RGBA
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  out.reserve(out.size() + z.size() + 64);
  append(out, "IHDR", ihdr);
  append(out, "IDAT", z);
  append(out, "IEND", {});
  return out;
}

Result<Thumbnail> makeThumb(const Image& img) {
  if (img.w == 0 || img.h == 0) return fail(THUMB_FAILED);
  const ThumbSize size = thumbSize(img.w, img.h);
  auto small = gangResample_(img, img.whole(), size.w, size.h, 1);
  if (!small) return fail(THUMB_FAILED);
  Image& t = *small;
  if (t.depth == 16) {
    // Down to 8 bits, rounding to the nearest level.
    std::vector<uint8_t> px(t.pixels() * 4);
    const uint16_t* src = t.px16();
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((uint32_t(src[i]) * 255 + 32767) / 65535);
    t.px = std::move(px);
    // The depth must change together with the samples, because gangTrimBox_ picks its sample type
    // from it.
    t.depth = 8;
  }
  Thumbnail out;
  out.scale = size.scale;
  out.w = t.w;
  out.h = t.h;
  // An explicit 0.0 counts the faintest pixel; leaving it out would apply the default level.
  if (auto box = gangTrimBox_(t, 0.0)) out.trim = thumbBoxToDesign(*box, img.w, img.h, size.scale);
  out.png = encodeRgba8Png(t.w, t.h, t.px);
  return out;
}

}  // namespace korvu
