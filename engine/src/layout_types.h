// The records the layouts, the free-space count and the gap fillers share.
// Geometry is in sheet pixels at 300 DPI inside the usable area (the caller
// adds the edge margin). Piece and placement sizes are whole pixels; free
// space and filler spots are plain numbers because the interface may hand
// them back in from its own sums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvu {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// A piece of free film. `customer` means something only when `owned`.
struct FreeRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool owned = false;
  std::string customer;
  std::optional<Box> clip;  // the region it was counted in
  bool operator==(const FreeRect&) const = default;
};

// One copy of a design as the layouts take it: upright size and customer.
struct Piece {
  int64_t w = 0, h = 0;
  std::string customer;
};

struct Placement {
  size_t i = 0;  // index into the caller's pieces
  int64_t x = 0, y = 0;
  int64_t w = 0, h = 0;  // as placed: swapped when turned
  bool turned = false;
  std::string customer;
  bool operator==(const Placement&) const = default;
};

// A box inside which free space is counted: the whole content box, a row or
// a customer's band (then `owned`, with the band's customer).
struct Region {
  double x = 0, y = 0, w = 0, h = 0;
  bool owned = false;
  std::string customer;
  std::vector<Placement> placed;
};

struct Band {
  std::string name;  // the customer, or "Customer" when it has none
  int64_t y = 0, h = 0;
  std::string customer;
  bool operator==(const Band&) const = default;
};

// One sheet laid out, without fillers.
struct Layout {
  std::vector<Placement> placed;
  int64_t height = 0;
  std::vector<double> cuts;  // midway in a gap, so a position may end in .5
  std::vector<Band> bands;
  std::vector<Region> regions;
  std::vector<FreeRect> free;
  std::vector<Box> packFree;  // the strip packer's own free list ("tight", "upright")
};

// A gap filler design: `id` is its key, size upright in whole pixels.
struct FillerSize {
  std::string id;
  double w = 0, h = 0;
  std::string customer;
  bool shop = false;  // "Fill gaps anywhere"
};

struct FillerSpot {
  std::string id;
  double x = 0, y = 0, w = 0, h = 0;  // as placed: swapped when turned
  bool turned = false;
  bool operator==(const FillerSpot&) const = default;
};

struct ArrangedSheet {
  std::vector<Placement> placed;
  std::vector<FillerSpot> fillers;
  int64_t height = 0;
  std::vector<double> cuts;
  std::vector<Band> bands;
};

}  // namespace korvu
