#include "split.h"

#include <algorithm>

#include "fillers.h"
#include "free_space.h"
#include "layout.h"

namespace korvu {
namespace {

constexpr double kSlack = 0.01;

int64_t maxBottom(std::span<const Placement> placed) {
  int64_t h = 0;
  for (const Placement& p : placed) h = std::max(h, p.y + p.h);
  return h;
}

ArrangedSheet finish(Layout&& sheet, int64_t width, int64_t gap, std::span<const FillerSize> fillers,
                     const FillerRules& rules) {
  ArrangedSheet out;
  out.fillers = gangPlaceFillers_(sheet, width, gap, fillers, rules);
  out.placed = std::move(sheet.placed);
  out.height = sheet.height;
  out.cuts = std::move(sheet.cuts);
  out.bands = std::move(sheet.bands);
  return out;
}

// Lays out the pieces named by `left` with the placements' indices mapped
// back to the caller's list.
std::optional<Layout> layoutSubset(std::span<const Piece> pieces, std::span<const size_t> left, int64_t width,
                                   int64_t gap, std::string_view mode) {
  std::vector<Piece> sub;
  sub.reserve(left.size());
  for (size_t i : left) sub.push_back(pieces[i]);
  auto layout = gangLayoutOnce_(sub, width, gap, mode, false);
  if (!layout) return std::nullopt;
  for (Placement& p : layout->placed) p.i = left[p.i];
  for (Region& r : layout->regions)
    for (Placement& p : r.placed) p.i = left[p.i];
  return layout;
}

// Holds a tight or upright sheet to the limit: the pieces that ended within
// it in the full pack, packed again on their own when that fits the limit,
// else left where the full pack put them in one box as high as they reach.
// Free space is left to the filler placement, which counts it from the
// regions of the sheet as finally laid out.
std::optional<Layout> holdPacked(Layout&& full, std::span<const Piece> pieces, size_t leftCount, int64_t width,
                                 int64_t gap, std::string_view mode, int64_t limit) {
  std::vector<Placement> kept;
  for (const Placement& p : full.placed)
    if (p.y + p.h <= limit) kept.push_back(p);
  if (kept.empty()) kept.push_back(full.placed.front());
  if (kept.size() >= leftCount) return std::move(full);
  std::vector<size_t> keptIdx;
  for (const Placement& p : kept) keptIdx.push_back(p.i);
  auto again = layoutSubset(pieces, keptIdx, width, gap, mode);
  if (!again) return std::nullopt;
  if (again->height <= limit) return again;
  Layout out;
  out.height = maxBottom(kept);
  out.regions.push_back(Region{0, 0, double(width), double(out.height), false, {}, kept});
  out.placed = std::move(kept);
  return out;
}

// Holds a rows sheet to the limit by whole rows, always at least the first.
Layout holdRows(Layout&& full, int64_t limit) {
  Layout out;
  for (Region& row : full.regions) {
    if (!out.regions.empty() && row.y + row.h > double(limit)) break;
    out.placed.insert(out.placed.end(), row.placed.begin(), row.placed.end());
    out.regions.push_back(std::move(row));
  }
  out.height = maxBottom(out.placed);
  for (double c : full.cuts)
    if (c < double(out.height)) out.cuts.push_back(c);
  return out;
}

}  // namespace

std::vector<FillerSpot> gangPlaceFillers_(const Layout& sheet, int64_t width, int64_t gap,
                                          std::span<const FillerSize> fillers, const FillerRules& rules) {
  if (fillers.empty() || sheet.height <= 0) return {};
  std::vector<FreeRect> recounted;
  const std::vector<FreeRect>* free = &sheet.free;
  if (free->empty()) {
    for (const Region& r : sheet.regions) {
      auto part = gangFreeInBox_(r, r.placed, double(gap));
      recounted.insert(recounted.end(), part.begin(), part.end());
    }
    free = &recounted;
  }
  return gangFillGaps_(*free, fillers, rules.turn, double(sheet.height), double(gap),
                       FillOptions{rules.max, double(width)});
}

std::vector<ArrangedSheet> gangArrangeBands_(std::span<const Piece> pieces, int64_t width, int64_t gap, int64_t limit,
                                             std::span<const FillerSize> fillers, const FillerRules& rules) {
  std::vector<ArrangedSheet> sheets;
  Layout sheet;
  for (const std::string& customer : gangCustomerNames_(pieces)) {
    std::vector<size_t> rest;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].customer == customer) rest.push_back(i);
    const size_t tries = rest.size() + 2;
    for (size_t t = 0; t < tries && !rest.empty(); ++t) {
      // When nothing of the group can be used, its first pieces are set
      // aside for this band only: they stay in the customer's list and are
      // tried again for the next band, so no piece is dropped unseen.
      std::vector<size_t> trial = rest;
      GroupFit fit = gangFitGroup_(pieces, trial, width, gap, limit);
      while (fit.used.empty() && !trial.empty()) {
        trial.erase(trial.begin());
        fit = gangFitGroup_(pieces, trial, width, gap, limit);
      }
      if (fit.used.empty()) break;
      if (limit > 0 && !sheet.placed.empty() && double(sheet.height + gap + fit.height) > double(limit) + kSlack) {
        sheets.push_back(finish(std::move(sheet), width, gap, fillers, rules));
        sheet = Layout{};
      }
      const int64_t y = sheet.placed.empty() ? 0 : sheet.height + gap;
      if (!sheet.placed.empty()) sheet.cuts.push_back(double(y) - double(gap) / 2);
      Region band{0, double(y), double(width), double(fit.height), true, customer, {}};
      for (Placement& p : fit.placed) {
        p.y += y;
        band.placed.push_back(p);
        sheet.placed.push_back(p);
      }
      sheet.bands.push_back({customer.empty() ? "Customer" : customer, y, fit.height, customer});
      sheet.regions.push_back(std::move(band));
      sheet.height = y + fit.height;
      std::erase_if(rest, [&](size_t i) { return std::find(fit.used.begin(), fit.used.end(), i) != fit.used.end(); });
    }
  }
  if (!sheet.placed.empty()) sheets.push_back(finish(std::move(sheet), width, gap, fillers, rules));
  return sheets;
}

std::optional<std::vector<ArrangedSheet>> gangArrange_(std::span<const Piece> pieces, int64_t width, int64_t gap,
                                                       std::string_view mode, int64_t limit,
                                                       std::span<const FillerSize> fillers, const FillerRules& rules) {
  if (mode == "bands") return gangArrangeBands_(pieces, width, gap, limit, fillers, rules);
  std::vector<ArrangedSheet> sheets;
  std::vector<size_t> left(pieces.size());
  for (size_t i = 0; i < left.size(); ++i) left[i] = i;
  const size_t most = pieces.size() + 2;
  while (!left.empty() && sheets.size() < most) {
    auto layout = layoutSubset(pieces, left, width, gap, mode);
    if (!layout) return std::nullopt;
    if (limit > 0 && layout->height > limit) {
      if (mode == "rows") {
        layout = holdRows(std::move(*layout), limit);
      } else {
        layout = holdPacked(std::move(*layout), pieces, left.size(), width, gap, mode, limit);
        if (!layout) return std::nullopt;
      }
    }
    if (layout->placed.empty()) break;
    std::vector<uint8_t> done(pieces.size(), 0);
    for (const Placement& p : layout->placed) done[p.i] = 1;
    std::erase_if(left, [&](size_t i) { return done[i] != 0; });
    sheets.push_back(finish(std::move(*layout), width, gap, fillers, rules));
  }
  return sheets;
}

}  // namespace korvu
