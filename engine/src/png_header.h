// The facts a PNG's header chunks give without inflating its image data: size,
// bit depth, colour type, DPI and colour tagging. Used to show a design before
// (or instead of) decoding it, and to refuse a file that is not a PNG before it
// is imported. The result refers to nothing in the input.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "byte_source.h"
#include "result.h"

namespace korvu {

struct PngHeader {
  uint32_t w = 0;
  uint32_t h = 0;
  std::optional<double> dpi;                // one decimal, from pHYs in pixels per metre; none otherwise
  int depth = 0;                            // bits per sample as stored (1, 2, 4, 8 or 16)
  int ct = 0;                               // colour type
  bool color = true;                        // ct is neither 0 (grey) nor 4 (grey with alpha)
  std::optional<std::vector<uint8_t>> icc;  // the iCCP chunk data; none for grey images
  bool srgb = false;                        // an sRGB chunk is present
};

// Reads the chunks before the first IDAT (or IEND). Chunk CRCs are not checked.
// Fails with "not a PNG file" (wrong signature) or "no image header" (no IHDR,
// or a width of 0). Works on the first bytes of a file as well as on a whole one.
Result<PngHeader> pngHeader(std::span<const uint8_t> bytes);

// The bytes pngHeader reads, from the source's current position (a file's
// start): the signature and every chunk up to the first IDAT or IEND, that
// chunk's length and type included. The image data is not read.
std::vector<uint8_t> pngHead(ByteSource& source);

// The DPI of a pHYs resolution in pixels per metre, to one decimal: the same
// rounding as the PNG reader's, so 11811 gives exactly 300.
double dpiOfPpm(uint32_t ppm);

}  // namespace korvu
