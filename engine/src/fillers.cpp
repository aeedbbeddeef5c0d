/*
 * Greedy packing: the fillers are sorted by area, and each in turn is placed at the top-left
 * corner of the best free rectangle until it no longer fits anywhere. After each copy the area it
 * claims, gap included, is cut out of a working copy of the free list, so the next search sees
 * only what is left. One copy limit is shared by the whole run. A separate check words the hint
 * for band mode.
 */
#include "fillers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "collate.h"
#include "free_space.h"

namespace korvu {
namespace {

constexpr double kSlack = 0.01;

struct Candidate {
  size_t rect = 0;
  double x = 0, y = 0, w = 0, h = 0;
  bool turned = false;
  double end() const { return y + h; }
};

// Smaller end, then smaller y (both within the slack), then smaller x.
bool better(const Candidate& a, const Candidate& b) {
  if (std::abs(a.end() - b.end()) > kSlack) return a.end() < b.end();
  if (std::abs(a.y - b.y) > kSlack) return a.y < b.y;
  return a.x < b.x;
}

bool shareArea(const FreeRect& r, const Box& b) {
  return std::min(r.x + r.w, b.x + b.w) > std::max(r.x, b.x) && std::min(r.y + r.h, b.y + b.h) > std::max(r.y, b.y);
}

}  // namespace

bool gangFillerAllowed_(const FreeRect& r, std::string_view customer, bool shop) {
  return !r.owned || shop || customer == r.customer;
}

std::vector<FillerSpot> gangFillGaps_(const std::vector<FreeRect>& freeIn, std::span<const FillerSize> fillers,
                                      bool turn, double maxY, double gap, const FillOptions& options) {
  std::vector<FillerSpot> spots;
  // A negative limit counts as 0 and places nothing; a fractional one rounds up, so 2.5 lets a
  // third copy in.
  std::optional<double> limit;
  if (options.max) limit = std::max(0.0, *options.max);
  auto full = [&] { return limit && double(spots.size()) >= *limit; };

  std::vector<size_t> order;
  for (size_t k = 0; k < fillers.size(); ++k)
    if (fillers[k].w >= 1 && fillers[k].h >= 1) order.push_back(k);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const double areaA = fillers[a].w * fillers[a].h, areaB = fillers[b].w * fillers[b].h;
    // Areas are compared exactly, since a tolerance here would break the strict ordering the sort
    // needs.
    if (areaA != areaB) return areaA > areaB;
    return collateCompare(fillers[a].id, fillers[b].id, Strength::Full) < 0;
  });

  std::vector<FreeRect> free = freeIn;
  for (size_t k : order) {
    const FillerSize& f = fillers[k];
    const bool tryTurned = turn && f.w != f.h;
    while (!full()) {
      std::optional<Candidate> best;
      for (int c = 0; c < (tryTurned ? 2 : 1); ++c) {
        const double w = c ? f.h : f.w, h = c ? f.w : f.h;
        for (size_t r = 0; r < free.size(); ++r) {
          const FreeRect& rect = free[r];
          if (!gangFillerAllowed_(rect, f.customer, f.shop)) continue;
          if (w > rect.w + kSlack || h > rect.h + kSlack || rect.y + h > maxY + kSlack) continue;
          Candidate cand{r, rect.x, rect.y, w, h, c == 1};
          // better() is strict, so on a full tie the earlier candidate stays, upright before
          // turned.
          if (!best || better(cand, *best)) best = cand;
        }
      }
      if (!best) break;
      spots.push_back({f.id, best->x, best->y, best->w, best->h, best->turned});
      // Copied, because the erase and the subtraction below change the list it comes from.
      const FreeRect chosen = free[best->rect];
      const Box clip =
          chosen.clip ? *chosen.clip : Box{0, 0, std::max(best->x + best->w, options.width.value_or(0)), maxY};
      // A 200 × 100 copy at (100, 50) with gap 10 claims (90, 40) to (310, 160), less whatever
      // lies outside the clip.
      const auto claim = gangBlock_(Box{best->x, best->y, best->w, best->h}, clip, gap);
      // A rectangle lying outside its own clip (possible only in a list handed
      // in from outside) would be chosen again and again: it is used up.
      if (!claim || !shareArea(chosen, *claim)) free.erase(free.begin() + std::ptrdiff_t(best->rect));
      if (claim) free = gangSubtract_(free, *claim);
    }
  }
  return spots;
}

std::string gangFillerBandHint_(std::string_view mode, bool fillOn, std::span<const FillerOwner> fillers,
                                std::span<const std::string> customers) {
  if (mode != "bands" || !fillOn || fillers.empty() || customers.empty()) return {};
  // One filler that can go on the sheet, as a shop filler or through its customer, is enough to
  // drop the hint.
  for (const FillerOwner& f : fillers) {
    if (f.shop) return {};
    if (std::find(customers.begin(), customers.end(), f.customer) != customers.end()) return {};
  }
  return "Fillers from other customers need \"Fill gaps anywhere\" in this mode";
}

}  // namespace korvu
