// Free film of a laid-out sheet: each region (whole content box, row or band)
// starts free and loses the area every placement claims, the placement grown
// by the gap and cut to the region. The result is a list of disjoint
// rectangles; the gutter between regions lies in none and is never free.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "layout_types.h"

namespace korvu {

// The area `p` claims in `region`: p grown by `gap` on every side, cut to the
// region; none when less than 1 pixel remains across or down.
std::optional<Box> gangBlock_(const Box& p, const Box& region, double gap);

// Takes `box` out of each rectangle in turn. A rectangle it overlaps becomes
// up to four disjoint pieces (left strip, right strip, then above and below
// the shared part between its sides), each at least 1 × 1 and carrying the
// rectangle's owner and clip.
std::vector<FreeRect> gangSubtract_(const std::vector<FreeRect>& list, const Box& box);

// The free rectangles of one region, tagged with its owner and clipped to it.
std::vector<FreeRect> gangFreeInBox_(const Region& region, std::span<const Placement> placed, double gap);

// The free rectangles of the box (0, 0, width, height), with no owner.
std::vector<FreeRect> gangFreeAround_(double width, double height, std::span<const Placement> placed, double gap);

}  // namespace korvu
