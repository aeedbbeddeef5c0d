#include "packer.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace korvu {
namespace {

constexpr int64_t kStripLength = 1'000'000'000'000;  // "unbounded": far beyond any film roll
// Sides beyond this (over 3 million inches) cannot be film; refusing them
// keeps every key, area and edge sum far inside 64 bits.
constexpr int64_t kMaxSide = 1'000'000'000;

// Free rectangles inside a run are kept by their edges, which makes the
// overlap and containment tests plain comparisons.
struct Edges {
  int64_t left, top, right, bottom;
  bool operator==(const Edges&) const = default;
};

struct Run {
  int64_t top = 0;
  std::vector<PackPlace> place;
  std::vector<Edges> free;
};

// Buffers one packing reuses from run to run.
struct Scratch {
  std::vector<Edges> next;
  std::vector<std::pair<size_t, int>> fresh;    // parts cut this time: position in `next`, side of the placed one
  std::array<std::vector<size_t>, 4> touching;  // rectangles along each side of the placed one
  std::vector<uint8_t> drop;
};

enum Side { kLeft, kRight, kAbove, kBelow };

bool inside(const Edges& a, const Edges& b) {
  return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
}

// Replaces every free rectangle the placed one overlaps by its maximal free
// parts (left, right, above, below), in place, then drops contained
// rectangles (of two identical ones the earlier stays).
//
// Only the new parts need checking: the rectangles already in the list were
// pruned against one another before, and none can lie inside a part cut from
// another (it would have lain inside that other already). And a part can lie
// only inside a rectangle that runs along the same side of the placed one:
// the part left of it ends at its left edge, and any rectangle holding that
// part and reaching further right would overlap the placed one, which no
// rectangle in the new list does. So each part is checked against the few
// rectangles whose matching edge lies on that side, and a placement costs
// about the length of the list instead of its square, with the same result.
void splitAndPrune(std::vector<Edges>& list, const Edges& used, Scratch& s) {
  s.next.clear();
  s.fresh.clear();
  for (const Edges& f : list) {
    if (!(f.left < used.right && used.left < f.right && f.top < used.bottom && used.top < f.bottom)) {
      s.next.push_back(f);
      continue;
    }
    auto part = [&](Side side, Edges e) {
      s.fresh.push_back({s.next.size(), side});
      s.next.push_back(e);
    };
    if (used.left > f.left) part(kLeft, {f.left, f.top, used.left, f.bottom});
    if (used.right < f.right) part(kRight, {used.right, f.top, f.right, f.bottom});
    if (used.top > f.top) part(kAbove, {f.left, f.top, f.right, used.top});
    if (used.bottom < f.bottom) part(kBelow, {f.left, used.bottom, f.right, f.bottom});
  }
  if (s.fresh.empty()) {
    list.swap(s.next);
    return;
  }
  const size_t n = s.next.size();
  for (auto& t : s.touching) t.clear();
  for (size_t j = 0; j < n; ++j) {
    const Edges& e = s.next[j];
    if (e.right == used.left) s.touching[kLeft].push_back(j);
    if (e.left == used.right) s.touching[kRight].push_back(j);
    if (e.bottom == used.top) s.touching[kAbove].push_back(j);
    if (e.top == used.bottom) s.touching[kBelow].push_back(j);
  }
  s.drop.assign(n, 0);
  bool any = false;
  for (const auto& [k, side] : s.fresh) {
    const Edges r = s.next[k];
    for (size_t j : s.touching[size_t(side)]) {
      if (j == k || !inside(r, s.next[j])) continue;
      if (r == s.next[j] && j > k) continue;  // the earlier of two identical ones stays
      s.drop[k] = 1;
      any = true;
      break;
    }
  }
  if (!any) {
    list.swap(s.next);
    return;
  }
  list.clear();
  for (size_t k = 0; k < n; ++k)
    if (!s.drop[k]) list.push_back(s.next[k]);
}

// A run whose top reaches `bound` (the best finished run's top) can no
// longer win, since only a strictly shorter run replaces an earlier one, and
// is abandoned there.
std::optional<Run> packRun(std::span<const PackSize> sizes, std::span<const size_t> order, int64_t width, int64_t gap,
                           bool turn, int64_t bound, Scratch& scratch) {
  Run run;
  run.place.resize(sizes.size());
  run.free.reserve(64);
  run.free.push_back({0, 0, width + gap, kStripLength});
  for (size_t idx : order) {
    const PackSize sz = sizes[idx];
    const int64_t pw = sz.w + gap, ph = sz.h + gap;
    const int candidates = turn && sz.w != sz.h ? 2 : 1;
    bool found = false;
    Edges best{};
    bool bestTurned = false;
    // The least height the piece takes in any allowed turn: a rectangle whose
    // top plus that lies below the best bottom so far cannot beat it.
    const int64_t least = candidates == 2 ? std::min(pw, ph) : ph;
    for (const Edges& f : run.free) {
      if (found && f.top + least > best.bottom) continue;
      const int64_t fw = f.right - f.left, fh = f.bottom - f.top;
      for (int c = 0; c < candidates; ++c) {
        const int64_t cw = c ? ph : pw, ch = c ? pw : ph;
        if (cw > fw || ch > fh) continue;
        const int64_t bottom = f.top + ch;
        if (!found || bottom < best.bottom || (bottom == best.bottom && f.left < best.left)) {
          found = true;
          best = {f.left, f.top, f.left + cw, bottom};
          bestTurned = c == 1;
        }
      }
    }
    if (!found) return std::nullopt;
    run.place[idx] = {best.left, best.top, bestTurned};
    run.top = std::max(run.top, best.bottom);
    if (run.top >= bound) return std::nullopt;
    splitAndPrune(run.free, best, scratch);
  }
  return run;
}

// The upright runs are the same whether turns are allowed or not, and a
// plan packs the same pieces both ways (a mode that turns art and one that
// keeps it upright, one after the other), so the winner of the upright runs
// is remembered for the last few packings on this thread. Only the winner
// matters: a later run replaces it only when strictly shorter.
struct UprightWinner {
  std::vector<PackSize> sizes;
  int64_t width = 0, gap = 0;
  std::optional<Run> best;
};

constexpr size_t kRemembered = 8;

struct UprightMemo {
  std::array<UprightWinner, kRemembered> kept;
  size_t next = 0;  // the slot the next packing fills
  size_t used = 0;
};

bool sameSizes(std::span<const PackSize> a, std::span<const PackSize> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const PackSize& x, const PackSize& y) { return x.w == y.w && x.h == y.h; });
}

std::optional<Run> uprightBest(std::span<const PackSize> sizes, std::span<const std::vector<size_t>> orders,
                               int64_t width, int64_t gap, Scratch& scratch) {
#ifdef __wasm__
  static UprightMemo memo;  // engine.wasm has one thread and no hooks for a thread's end
#else
  thread_local UprightMemo memo;
#endif
  for (size_t k = 0; k < memo.used; ++k) {
    const UprightWinner& w = memo.kept[k];
    if (w.width == width && w.gap == gap && sameSizes(w.sizes, sizes)) return w.best;
  }
  std::optional<Run> best;
  for (const auto& order : orders) {
    auto run = packRun(sizes, order, width, gap, false, best ? best->top : kStripLength * 2, scratch);
    if (run && (!best || run->top < best->top)) best = std::move(run);
  }
  UprightWinner& slot = memo.kept[memo.next];
  slot.sizes.assign(sizes.begin(), sizes.end());
  slot.width = width;
  slot.gap = gap;
  slot.best = best;
  memo.next = (memo.next + 1) % kRemembered;
  memo.used = std::max(memo.used, memo.next == 0 ? kRemembered : memo.next);
  return best;
}

}  // namespace

std::optional<PackResult> gangPack_(std::span<const PackSize> sizes, int64_t width, int64_t gap, bool turn) {
  PackResult result;
  if (width < 0 || width > kMaxSide || gap < 0 || gap > kMaxSide) return std::nullopt;
  for (const PackSize& s : sizes)
    if (s.w < 0 || s.h < 0 || s.w > kMaxSide || s.h > kMaxSide) return std::nullopt;
  if (sizes.empty()) return result;

  using Key = int64_t (*)(const PackSize&);
  static constexpr std::array<Key, 4> keys = {
      [](const PackSize& s) { return s.h * 1'000'000 + s.w; },
      [](const PackSize& s) { return s.w * s.h; },
      [](const PackSize& s) { return std::max(s.w, s.h); },
      [](const PackSize& s) { return s.w * 1'000'000 + s.h; },
  };
  // Each key is worked out once per size rather than at every comparison.
  std::array<std::vector<size_t>, 4> orders;
  std::vector<int64_t> keyOf(sizes.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    for (size_t i = 0; i < sizes.size(); ++i) keyOf[i] = keys[k](sizes[i]);
    auto& order = orders[k];
    order.resize(sizes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keyOf[a] > keyOf[b]; });
  }

  Scratch scratch;
  std::optional<Run> best = uprightBest(sizes, orders, width, gap, scratch);
  if (turn) {
    for (const auto& order : orders) {
      auto run = packRun(sizes, order, width, gap, true, best ? best->top : kStripLength * 2, scratch);
      if (run && (!best || run->top < best->top)) best = std::move(run);
    }
  }
  if (!best) return std::nullopt;

  result.height = best->top - gap;
  result.place = std::move(best->place);
  for (const Edges& f : best->free) {
    if (f.top >= result.height) continue;
    const int64_t w = f.right - f.left - gap, h = std::min(f.bottom, result.height) - f.top - gap;
    if (w >= 1 && h >= 1) result.free.push_back({f.left, f.top, w, h});
  }
  return result;
}

}  // namespace korvu
