/*
 * Translates between the build's records and the layouts': pieces and fillers go in as sizes, and
 * the arranged sheets come back as takes naming the source to draw. Pieces are matched back by
 * position and fillers by id, so sizes must keep the order of pieces.
 */
#include "build_arrange.h"

#include <cmath>
#include <map>

#include "layout.h"
#include "split.h"

namespace korvu {

bool gangBuildModeTurns_(std::string_view mode) { return gangModeTurns_(mode); }

std::optional<std::vector<PlannedSheet>> gangBuildArrange_(const std::vector<ArrangePiece>& pieces, int64_t usable,
                                                           int64_t gap, std::string_view mode, int64_t limit,
                                                           const std::vector<ArrangeFiller>& fillers,
                                                           double fillerMax) {
  std::vector<Piece> sizes;
  sizes.reserve(pieces.size());
  for (const ArrangePiece& p : pieces) sizes.push_back({p.w, p.h, p.customer});
  std::vector<FillerSize> fillerSizes;
  std::map<std::string, size_t> fillerSrc;
  for (const ArrangeFiller& f : fillers) {
    fillerSizes.push_back({f.id, double(f.w), double(f.h), f.customer, f.shop});
    fillerSrc.emplace(f.id, f.src);  // the first filler of an id is the one drawn
  }
  // Set whatever the mode, so fillers may turn even where main pieces stay upright.
  FillerRules rules;
  rules.turn = true;
  rules.max = fillerMax;
  const auto arranged = gangArrange_(sizes, usable, gap, mode, limit, fillerSizes, rules);
  if (!arranged) return std::nullopt;
  std::vector<PlannedSheet> out;
  for (const ArrangedSheet& a : *arranged) {
    PlannedSheet s;
    for (const Placement& p : a.placed)
      if (p.i < pieces.size()) s.take.push_back({pieces[p.i].src, p.x, p.y, p.turned, false});
    for (const FillerSpot& f : a.fillers) {
      const auto it = fillerSrc.find(f.id);
      if (it == fillerSrc.end()) continue;
      // Filler spots are doubles but takes need whole pixels: 10.5 becomes 11.
      s.take.push_back({it->second, int64_t(std::llround(f.x)), int64_t(std::llround(f.y)), f.turned, true});
      ++s.fillerCount;
    }
    // Cuts and band positions stay relative to the usable area; gangBuild_ adds the edge margin to
    // both.
    s.cuts = a.cuts;
    for (const Band& b : a.bands) s.bands.push_back({b.name, b.y});
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace korvu
