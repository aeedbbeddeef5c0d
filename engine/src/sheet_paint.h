// Marks the sheet writer paints on a scan line beside the art: dashed cut
// lines and label text. Neither ever paints inside an art box.
//
// A scan line is the PNG row as written: one filter byte, then `width` pixels
// of 4 (8-bit sheet) or 8 (16-bit sheet, big-endian samples) bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace korvu {

// The art on one scan line: half-open column ranges [x0, x1), sorted by x0
// and merged, so no two touch.
struct ArtSpan {
  int64_t x0;
  int64_t x1;
};

struct ScanLine {
  std::span<uint8_t> bytes;  // 1 + width × (depth / 2) bytes
  uint32_t width = 0;
  int depth = 8;
};

// Whether column x of the line lies in an art box.
bool gangOnArt_(const std::vector<ArtSpan>& art, int64_t x);

// Dashes across the whole line: every pixel x with floor(x / 6) even and
// outside the art, in the cut colour (30, 30, 30, 210; 16-bit 0x1E1E and
// alpha 0xD200).
void gangPaintCut_(ScanLine line, const std::vector<ArtSpan>& art);

// Row `row` of a label `height` pixels tall whose characters (folded and
// upper-cased, see gangLabelChars_) are `chars`, in the label colour
// (20, 20, 20, 230; 16-bit 0x1414 and alpha 0xE600).
void gangPaintLabel_(ScanLine line, const std::vector<ArtSpan>& art, const std::u32string& chars, uint32_t height,
                     uint32_t row);

}  // namespace korvu
