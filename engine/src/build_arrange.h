// The sheet build's arranging step: the build's pieces and fillers through
// the layouts, back as placements the sheet writer takes. Kept in its own file
// so the layouts' records never meet the image records in one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_take.h"

namespace korvu {

struct ArrangePiece {
  int64_t w = 0, h = 0;  // sheet size, upright
  std::string customer;
  size_t src = 0;  // index of its prepared design
};

struct ArrangeFiller {
  std::string id;
  int64_t w = 0, h = 0;
  std::string customer;
  bool shop = false;
  size_t src = 0;
};

struct ArrangeBand {
  std::string name;
  int64_t y = 0;
};

struct PlannedSheet {
  std::vector<SheetTake> take;  // main pieces, then filler spots
  std::vector<double> cuts;     // inside the usable area
  std::vector<ArrangeBand> bands;
  size_t fillerCount = 0;
};

// Whether main pieces may turn in the mode ("tight" and "bands").
bool gangBuildModeTurns_(std::string_view mode);

// None when the layouts could not place a piece.
std::optional<std::vector<PlannedSheet>> gangBuildArrange_(const std::vector<ArrangePiece>& pieces, int64_t usable,
                                                           int64_t gap, std::string_view mode, int64_t limit,
                                                           const std::vector<ArrangeFiller>& fillers, double fillerMax);

}  // namespace korvu
