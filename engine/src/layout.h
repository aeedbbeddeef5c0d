// The four layout modes on one sheet of unbounded length:
//   "tight"   the strip packer over the whole sheet, quarter turns allowed
//   "upright" the strip packer, no turns
//   "rows"    straight rows, tallest first, for fast clean cuts
//   "bands"   one tightly packed band per customer, A to Z, cut lines between
// Each layout also lists its regions and their free space for the gap fillers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout_types.h"

namespace korvu {

// Whether main pieces may turn a quarter: "tight" and "bands" only.
bool gangModeTurns_(std::string_view mode);

// With `countFree` false the layouts below leave `free` empty for a caller
// that counts it later from the regions (or never needs it): splitting a long
// job throws most first layouts away.

// One sheet without a length limit. Any mode but "rows", "bands" and
// "upright" lays out as "tight". None when the strip packer cannot place a
// piece ("tight", "upright").
std::optional<Layout> gangLayoutOnce_(std::span<const Piece> pieces, int64_t width, int64_t gap, std::string_view mode,
                                      bool countFree = true);

// Straight rows; with `sort` false the pieces keep their input order.
Layout gangLayoutRows_(std::span<const Piece> pieces, int64_t width, int64_t gap, bool sort = true,
                       bool countFree = true);

// All customers' bands stacked on one sheet; a customer whose pieces cannot
// be packed is left out.
Layout gangLayoutBands_(std::span<const Piece> pieces, int64_t width, int64_t gap, bool countFree = true);

// The distinct customers in collation order (case and accents ignored, digit
// runs by value), names that compare equal in the order first met.
std::vector<std::string> gangCustomerNames_(std::span<const Piece> pieces);

struct GroupPack {
  std::vector<Placement> placed;  // in the order of `group`, `i` the caller's index
  int64_t height = 0;
  std::vector<Box> free;
};

// The strip packer over the pieces named by `group`, in that order.
std::optional<GroupPack> gangPackGroup_(std::span<const Piece> pieces, std::span<const size_t> group, int64_t width,
                                        int64_t gap, bool turn);

struct GroupFit {
  std::vector<Placement> placed;
  int64_t height = 0;
  std::vector<size_t> used;  // the caller's indices of the pieces placed; empty when none fit
};

// As much of `group` as fits within `limit` (0 for none), turns allowed.
GroupFit gangFitGroup_(std::span<const Piece> pieces, std::span<const size_t> group, int64_t width, int64_t gap,
                       int64_t limit);

}  // namespace korvu
