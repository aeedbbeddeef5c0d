// The trim box and dust stripping: both leave out pixels at or under the faint
// level, so a transparent border or near-clear specks take no film and get no
// white ink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image.h"

namespace korvu {

// A pixel at or under 3 % opacity is not art.
inline constexpr double GANG_FAINT_ = 0.03;

// floor(faint × full scale) for the depth: 7 at 8 bits and 1966 at 16 bits for
// the default level. An absent faint level means GANG_FAINT_; 0 is a real level.
// Levels outside 0..1 are clamped to it.
uint32_t gangFaintThreshold_(int depth, std::optional<double> faint);

// The smallest box holding every pixel whose alpha is above the faint
// threshold, or none when there is no such pixel. Reads only.
std::optional<PixelBox> gangTrimBox_(const Image& img, std::optional<double> faint = std::nullopt);

// Sets R, G, B and A to 0 for every pixel with 0 < alpha ≤ the faint threshold,
// in place; returns how many pixels it cleared.
size_t gangStripDust_(Image& img, std::optional<double> faint = std::nullopt);

}  // namespace korvu
