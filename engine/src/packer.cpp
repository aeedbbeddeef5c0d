#include "packer.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace korvu {
namespace {

constexpr int64_t kStripLength = 1'000'000'000'000;  // "unbounded": far beyond any film roll

struct Run {
  int64_t top = 0;
  std::vector<PackPlace> place;
  std::vector<PackRect> free;
};

bool shareArea(const PackRect& a, const PackRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool inside(const PackRect& a, const PackRect& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

// Replaces every free rectangle the placed one overlaps by its maximal free
// parts (left, right, above, below), in place, then drops degenerate and
// contained rectangles. Rectangles that were already in the list were pruned
// against one another before and none of them can lie inside a part cut from
// another, so only the new parts need checking, which keeps a placement at
// about (new parts × list length) instead of the square of the list.
void splitAndPrune(std::vector<PackRect>& list, const PackRect& used, std::vector<PackRect>& next,
                   std::vector<uint8_t>& fresh) {
  next.clear();
  fresh.clear();
  for (const PackRect& f : list) {
    if (!shareArea(f, used)) {
      next.push_back(f);
      fresh.push_back(0);
      continue;
    }
    auto add = [&](int64_t x, int64_t y, int64_t w, int64_t h) {
      if (w <= 0 || h <= 0) return;
      next.push_back({x, y, w, h});
      fresh.push_back(1);
    };
    if (used.x > f.x) add(f.x, f.y, used.x - f.x, f.h);
    if (used.x + used.w < f.x + f.w) add(used.x + used.w, f.y, f.x + f.w - (used.x + used.w), f.h);
    if (used.y > f.y) add(f.x, f.y, f.w, used.y - f.y);
    if (used.y + used.h < f.y + f.h) add(f.x, used.y + used.h, f.w, f.y + f.h - (used.y + used.h));
  }
  list.clear();
  const size_t n = next.size();
  for (size_t k = 0; k < n; ++k) {
    bool drop = false;
    if (fresh[k]) {
      const PackRect& r = next[k];
      for (size_t j = 0; j < n && !drop; ++j) {
        if (j == k || !inside(r, next[j])) continue;
        // Of two identical rectangles the earlier one stays.
        drop = !(r == next[j]) || j < k;
      }
    }
    if (!drop) list.push_back(next[k]);
  }
}

std::optional<Run> packRun(std::span<const PackSize> sizes, std::span<const size_t> order, int64_t width,
                           int64_t gap, bool turn) {
  Run run;
  run.place.resize(sizes.size());
  run.free.push_back({0, 0, width + gap, kStripLength});
  std::vector<PackRect> next;
  std::vector<uint8_t> fresh;
  for (size_t idx : order) {
    const PackSize s = sizes[idx];
    const int64_t pw = s.w + gap, ph = s.h + gap;
    const bool tryTurned = turn && s.w != s.h;
    bool found = false;
    PackRect best{};
    bool bestTurned = false;
    for (const PackRect& f : run.free) {
      for (int c = 0; c < (tryTurned ? 2 : 1); ++c) {
        const int64_t cw = c ? ph : pw, ch = c ? pw : ph;
        if (cw > f.w || ch > f.h) continue;
        const int64_t bottom = f.y + ch;
        if (!found || bottom < best.y + best.h || (bottom == best.y + best.h && f.x < best.x)) {
          found = true;
          best = {f.x, f.y, cw, ch};
          bestTurned = c == 1;
        }
      }
    }
    if (!found) return std::nullopt;
    run.place[idx] = {best.x, best.y, bestTurned};
    run.top = std::max(run.top, best.y + best.h);
    splitAndPrune(run.free, best, next, fresh);
  }
  return run;
}

}  // namespace

std::optional<PackResult> gangPack_(std::span<const PackSize> sizes, int64_t width, int64_t gap, bool turn) {
  PackResult result;
  if (sizes.empty()) return result;

  using Key = int64_t (*)(const PackSize&);
  static constexpr std::array<Key, 4> keys = {
      [](const PackSize& s) { return s.h * 1'000'000 + s.w; },
      [](const PackSize& s) { return s.w * s.h; },
      [](const PackSize& s) { return std::max(s.w, s.h); },
      [](const PackSize& s) { return s.w * 1'000'000 + s.h; },
  };
  std::array<std::vector<size_t>, 4> orders;
  for (size_t k = 0; k < keys.size(); ++k) {
    auto& order = orders[k];
    order.resize(sizes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[k](sizes[a]) > keys[k](sizes[b]); });
  }

  std::optional<Run> best;
  for (bool withTurns : {false, true}) {
    if (withTurns && !turn) break;
    for (const auto& order : orders) {
      auto run = packRun(sizes, order, width, gap, withTurns);
      if (run && (!best || run->top < best->top)) best = std::move(run);
    }
  }
  if (!best) return std::nullopt;

  result.height = best->top - gap;
  result.place = std::move(best->place);
  for (PackRect f : best->free) {
    if (f.y >= result.height) continue;
    if (f.y + f.h > result.height) f.h = result.height - f.y;
    f.w -= gap;
    f.h -= gap;
    if (f.w >= 1 && f.h >= 1) result.free.push_back(f);
  }
  return result;
}

}  // namespace korvu
