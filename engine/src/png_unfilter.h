// Undoing PNG's row filters (None, Sub, Up, Average, Paeth), one row at a time.
//
// The RGBA layouts (4 and 8 bytes a pixel) take most of a large design's
// decoding time after inflation, so on x86-64 they run in SSE2: Sub and Up a
// whole 16 bytes at a time, Average and Paeth a pixel at a time (each pixel
// depends on the one before it). Every other layout, and every other machine,
// runs the plain loops; the results are the same byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvu {

// Undoes filter `f` (0..4) of one row of `n` bytes from `src` into `cur`;
// `prev` is the row above, already unfiltered (all zero for a pass's first
// row). `cur` may be `src`, or lie before it: byte i of `cur` is written only
// after every byte of `src` up to i has been read, so a row can move down over
// the filter bytes as it is unfiltered.
using Unfilter = void (*)(int f, uint8_t* cur, const uint8_t* src, const uint8_t* prev, size_t n);

// The unfilter for pixels of `bpp` bytes (1, 2, 3, 4, 6 or 8; anything else
// is taken as 8).
Unfilter gangUnfilterFor_(size_t bpp);

}  // namespace korvu
