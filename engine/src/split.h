// Arranging a job over sheets: lays the pieces out in a mode, and when the
// sheets have a fixed content length splits the job over as many sheets as
// it needs, each sheet laid out afresh from the pieces still left. Every
// sheet then gets its own gap fillers.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layout_types.h"

namespace korvu {

struct FillerRules {
  bool turn = true;           // filler copies may turn a quarter
  std::optional<double> max;  // most filler copies per sheet; none for no limit
};

// The arranged sheets in order, or none when the strip packer cannot place a
// piece in "tight" or "upright". `limit` is the content length (0 for none);
// without one there is a single sheet. No pieces give no sheets.
std::optional<std::vector<ArrangedSheet>> gangArrange_(std::span<const Piece> pieces, int64_t width, int64_t gap,
                                                       std::string_view mode, int64_t limit,
                                                       std::span<const FillerSize> fillers,
                                                       const FillerRules& rules = {});

// The "bands" mode of gangArrange_: customer after customer, a customer too
// long for one sheet split into bands over consecutive sheets.
std::vector<ArrangedSheet> gangArrangeBands_(std::span<const Piece> pieces, int64_t width, int64_t gap, int64_t limit,
                                             std::span<const FillerSize> fillers, const FillerRules& rules = {});

// The filler spots of one laid-out sheet; nothing when there are no fillers
// or the sheet is empty. Fillers never reach below the sheet's content.
std::vector<FillerSpot> gangPlaceFillers_(const Layout& sheet, int64_t width, int64_t gap,
                                          std::span<const FillerSize> fillers, const FillerRules& rules);

}  // namespace korvu
