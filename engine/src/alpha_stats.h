// Alpha statistics: how much of a design is semi-transparent in wide soft
// areas (glows, shadows, feathering) where a RIP's white underbase can print
// as a pale halo. A one-pixel anti-aliased edge never counts as soft.
#pragma once

#include <cstdint>

#include "image.h"

namespace korvu {

inline constexpr uint32_t GANG_SEMI_MAX_ = 230;  // of 255
inline constexpr double GANG_HALO_PCT_ = 1;      // % soft among visible

struct AlphaStats {
  uint64_t visible = 0;   // alpha at least the visible threshold (8, or 2056 at 16 bits)
  uint64_t semi = 0;      // visible and alpha at most 230 (59110 at 16 bits)
  uint64_t soft = 0;      // semi, off the outer edge, with all four neighbours semi
  double softPct = 0;     // soft ÷ visible as a percentage, one decimal
  bool haloRisk = false;  // softPct ≥ GANG_HALO_PCT_
  bool operator==(const AlphaStats&) const = default;
};

// Always works from the default faint level. Reads only.
AlphaStats gangAlphaStats_(const Image& img);

}  // namespace korvu
