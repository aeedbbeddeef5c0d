// Gap fillers: copies of the shop's filler designs dropped into the free film
// of a laid-out sheet, largest first, never below the sheet's content (so a
// sheet never grows for them). In a customer's band only that customer's
// fillers and shop fillers ("Fill gaps anywhere") may go.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout_types.h"

namespace korvu {

// Whether a filler of `customer` (a shop filler when `shop`) may use `r`.
bool gangFillerAllowed_(const FreeRect& r, std::string_view customer, bool shop);

struct FillOptions {
  std::optional<double> max;    // most copies to place in all; none for no limit
  std::optional<double> width;  // the usable width, bounds a claim without a clip
};

// Places filler copies into `free` (not changed) below `maxY`, keeping `gap`
// around every copy; turning allowed unless `turn` is false. Spots come in
// placement order.
std::vector<FillerSpot> gangFillGaps_(const std::vector<FreeRect>& free, std::span<const FillerSize> fillers, bool turn,
                                      double maxY, double gap, const FillOptions& options);

struct FillerOwner {
  std::string customer;
  bool shop = false;
};

// The hint shown when the band mode can place none of the known fillers:
// every one belongs to a customer not on the sheet. Empty text otherwise.
std::string gangFillerBandHint_(std::string_view mode, bool fillOn, std::span<const FillerOwner> fillers,
                                std::span<const std::string> customers);

}  // namespace korvu
