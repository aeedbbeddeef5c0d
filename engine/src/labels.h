// Customer names printed above bands: their height at a resolution, the
// folding of any text to the letters the label font has, and the label record
// the sheet writer paints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvu {

// One label band on a sheet: top row (may be fractional; rounded half up when
// painted), height in pixels (0: the label height of the sheet's DPI), text.
struct SheetLabel {
  double y = 0;
  uint32_t h = 0;
  std::string text;
};

// Label height in pixels at `dpi` (0 or less means 300): the least multiple
// of 7 that is at least ceil(0.15 × dpi), and at least 7. 49 at 300 DPI.
uint32_t gangLabelPx_(double dpi = 300);

// The text reduced to plain letters: canonical decomposition with the
// combining marks U+0300..U+036F removed, then Æ æ Ø ø Œ œ ß and the curly
// quotes replaced by plain letters and straight quotes. Not upper-cased.
std::string gangFoldLabel_(std::string_view text);

// The characters a label prints: folded, then upper-cased, as code points.
std::u32string gangLabelChars_(std::string_view text);

// UTF-8 to code points; a malformed sequence becomes U+FFFD (no glyph).
std::u32string gangCodePoints_(std::string_view utf8);

}  // namespace korvu
