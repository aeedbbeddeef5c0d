// The label font: 5 × 7 glyphs for the customer names printed above bands.
// Each glyph is 7 rows from the top; in a row, bit 0x10 is the leftmost column.
#pragma once

#include <array>
#include <cstdint>

namespace korvu {

using Glyph = std::array<uint8_t, 7>;

struct FontGlyph {
  char32_t ch;
  Glyph rows;
};

// Capital letters, digits, space, - . & and the apostrophe: 41 glyphs.
extern const std::array<FontGlyph, 41> GANG_FONT_;

// The glyph of one character, or null when the font has none (a blank cell).
const Glyph* gangGlyph_(char32_t ch);

}  // namespace korvu
