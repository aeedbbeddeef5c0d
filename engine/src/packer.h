// The strip packer: MaxRects with the Bottom-Left rule over a strip of fixed
// width and unbounded length. Eight runs (four sort orders, then the same four
// with quarter turns) and the shortest strip wins, so the result is a pure
// function of the sizes: the same input always gives the same pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace korvu {

struct PackSize {
  int64_t w = 0;
  int64_t h = 0;
};

struct PackPlace {
  int64_t x = 0;
  int64_t y = 0;
  bool turned = false;
};

struct PackRect {
  int64_t x = 0;
  int64_t y = 0;
  int64_t w = 0;
  int64_t h = 0;
  bool operator==(const PackRect&) const = default;
};

struct PackResult {
  int64_t height = 0;            // greatest bottom edge of the placed rectangles
  std::vector<PackPlace> place;  // one per input size, in input order
  std::vector<PackRect> free;    // the winning run's free space, cut to `height`
};

// Packs `sizes` (whole pixels, each at least 1 × 1) on a strip `width` wide
// keeping `gap` between rectangles. None when some size fits the strip in no
// allowed orientation, and for negative numbers or sides over 10^9 pixels.
// An empty list gives an empty result of height 0.
std::optional<PackResult> gangPack_(std::span<const PackSize> sizes, int64_t width, int64_t gap, bool turn);

}  // namespace korvu
