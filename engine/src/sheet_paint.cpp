/*
 * Paints dashes and label dots on one scan line by cutting each into runs of columns and passing
 * them to fill, which clips a run to the line and skips the art. The art spans must be sorted and
 * merged, since both the binary search and the forward walk rely on that order.
 */
#include "sheet_paint.h"

#include <algorithm>
#include <cmath>

#include "label_font.h"

namespace korvu {

namespace {

struct Colour {
  uint8_t b8[4];
  uint8_t b16[8];
};

constexpr Colour kCut = {{30, 30, 30, 210}, {0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0xD2, 0x00}};
constexpr Colour kLabel = {{20, 20, 20, 230}, {0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xE6, 0x00}};

// Sets the pixels [a, b) that lie on the line and off the art.
void fill(ScanLine line, const std::vector<ArtSpan>& art, int64_t a, int64_t b, const Colour& colour) {
  a = std::max<int64_t>(a, 0);
  b = std::min<int64_t>(b, line.width);
  if (a >= b) return;
  const size_t bpp = line.depth == 16 ? 8 : 4;
  const uint8_t* pixel = line.depth == 16 ? colour.b16 : colour.b8;
  // The first span that ends after a; spans before it cannot cover [a, b).
  auto it = std::upper_bound(art.begin(), art.end(), a, [](int64_t v, const ArtSpan& s) { return v < s.x1; });
  int64_t x = a;
  // With art [2, 4), the run [0, 6) paints 0 and 1, jumps to 4, then paints 4 and 5.
  while (x < b) {
    int64_t stop = b;
    if (it != art.end() && it->x0 < b) {
      if (it->x0 <= x) {  // inside art: jump past it
        x = it->x1;
        ++it;
        continue;
      }
      stop = it->x0;
    }
    uint8_t* out = line.bytes.data() + 1 + size_t(x) * bpp;
    for (int64_t i = x; i < stop; ++i, out += bpp) std::copy(pixel, pixel + bpp, out);
    x = stop;
  }
}

}  // namespace

bool gangOnArt_(const std::vector<ArtSpan>& art, int64_t x) {
  auto it = std::upper_bound(art.begin(), art.end(), x, [](int64_t v, const ArtSpan& s) { return v < s.x1; });
  return it != art.end() && it->x0 <= x;
}

void gangPaintCut_(ScanLine line, const std::vector<ArtSpan>& art) {
  for (int64_t x = 0; x < int64_t(line.width); x += 12) fill(line, art, x, x + 6, kCut);
}

void gangPaintLabel_(ScanLine line, const std::vector<ArtSpan>& art, const std::u32string& chars, uint32_t height,
                     uint32_t row) {
  // Side of one glyph dot in pixels, at least 1: height 21 gives 3, so row 7 reads glyph row 2 and
  // character 2 starts at column 4 + 2 × 18 = 40.
  const int64_t s = std::max<int64_t>(1, int64_t(std::floor(height / 7.0 + 0.5)));
  const int64_t glyphRow = row / s;
  if (glyphRow > 6) return;
  const int64_t w = line.width;
  for (size_t n = 0; n < chars.size(); ++n) {
    const int64_t cell = 4 + int64_t(n) * 6 * s;
    if (const Glyph* g = gangGlyph_(chars[n])) {
      const uint8_t bits = (*g)[size_t(glyphRow)];
      for (int64_t c = 0; c < 5; ++c)
        if (bits & (0x10 >> c)) {
          const int64_t x = 4 + (int64_t(n) * 6 + c) * s;
          fill(line, art, x, x + s, kLabel);
        }
    }
    // Tested after drawing, so the first character starting past w - 8 is still painted, clipped
    // by fill, and ends the label.
    if (cell > w - 8) break;
  }
}

}  // namespace korvu
