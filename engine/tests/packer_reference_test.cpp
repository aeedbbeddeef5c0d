// The strip packer against a plain transcription of its rules: full pairwise
// pruning of the free list, all eight runs to the end, no shortcuts. The
// packer's own free-list handling is tuned for speed; every placement, the
// height and the free list must still come out identical.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "packer.h"

namespace korvu {
namespace {

// The default comparison is needed to spot identical free rectangles when pruning.
struct R {
  int64_t x, y, w, h;
  bool operator==(const R&) const = default;
};

// Strict comparisons: rectangles that only share an edge don't overlap, so a free rectangle beside
// a placed piece stays whole.
bool overlaps(const R& a, const R& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
// Edges may coincide, so two equal rectangles lie within each other; the pruning in refRun has to
// break that tie.
bool within(const R& a, const R& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

// top still includes the gap below the lowest piece, and free is in the same gap-grown measures;
// refPack takes the gap off both.
struct RefRun {
  int64_t top = 0;
  std::vector<PackPlace> place;
  std::vector<R> free;
};

// Places the pieces one by one in the given order and doesn't move them again. Each is grown by
// the gap to the right and below, so plain non-overlap keeps pieces the gap apart. A single piece
// that fits nowhere fails the whole run.
std::optional<RefRun> refRun(const std::vector<PackSize>& sizes, const std::vector<size_t>& order, int64_t width,
                             int64_t gap, bool turn) {
  RefRun run;
  run.place.resize(sizes.size());
  // The extra gap lets the last piece in a row hang its own gap over the film's edge: at width 100
  // and gap 10, two 45 px pieces take 55 + 55 = 110. The height stands for an endless strip.
  run.free = {{0, 0, width + gap, 1'000'000'000'000}};
  for (size_t i : order) {
    const int64_t pw = sizes[i].w + gap, ph = sizes[i].h + gap;
    std::vector<std::pair<int64_t, int64_t>> cands = {{pw, ph}};
    // A square gets no second candidate, so it can't be reported as turned.
    if (turn && sizes[i].w != sizes[i].h) cands.push_back({ph, pw});
    std::optional<R> best;
    bool bestTurned = false;
    for (const R& f : run.free)
      for (size_t c = 0; c < cands.size(); ++c) {
        const auto [w, h] = cands[c];
        if (w > f.w || h > f.h) continue;
        const R at{f.x, f.y, w, h};
        // The lowest bottom edge wins, then the smallest x. On a full tie the first one found
        // stays: the earlier free rectangle, and upright before turned. The order of the free list
        // therefore affects the result.
        if (!best || at.y + at.h < best->y + best->h || (at.y + at.h == best->y + best->h && at.x < best->x)) {
          best = at;
          bestTurned = c == 1;
        }
      }
    if (!best) return std::nullopt;
    run.place[i] = {best->x, best->y, bestTurned};
    run.top = std::max(run.top, best->y + best->h);
    std::vector<R> split;
    for (const R& f : run.free) {
      if (!overlaps(f, *best)) {
        split.push_back(f);
        continue;
      }
      const R& u = *best;
      // Up to four strips remain, each as long as the free rectangle allows, so they may overlap.
      // Taking 30 × 20 from the corner of a 100 × 100 leaves 70 × 100 on the right and 100 × 80
      // below. The order of these four lines sets the free list's order.
      if (u.x > f.x) split.push_back({f.x, f.y, u.x - f.x, f.h});
      if (u.x + u.w < f.x + f.w) split.push_back({u.x + u.w, f.y, f.x + f.w - u.x - u.w, f.h});
      if (u.y > f.y) split.push_back({f.x, f.y, f.w, u.y - f.y});
      if (u.y + u.h < f.y + f.h) split.push_back({f.x, u.y + u.h, f.w, f.y + f.h - u.y - u.h});
    }
    std::vector<R> kept;
    for (size_t a = 0; a < split.size(); ++a) {
      if (split[a].w <= 0 || split[a].h <= 0) continue;
      bool drop = false;
      // Drops a rectangle lying inside another. Of identical ones the first stays; without the b <
      // a test they would remove each other and the space would be lost.
      for (size_t b = 0; b < split.size() && !drop; ++b)
        drop = b != a && split[b].w > 0 && split[b].h > 0 && within(split[a], split[b]) &&
               (!(split[a] == split[b]) || b < a);
      if (!drop) kept.push_back(split[a]);
    }
    run.free = kept;
  }
  return run;
}

std::optional<PackResult> refPack(const std::vector<PackSize>& sizes, int64_t width, int64_t gap, bool turn) {
  auto order = [&](auto key) {
    std::vector<size_t> o(sizes.size());
    std::iota(o.begin(), o.end(), size_t{0});
    // Largest key first; stable, so pieces with equal keys stay in the caller's order and the
    // result is repeatable.
    std::stable_sort(o.begin(), o.end(), [&](size_t a, size_t b) { return key(sizes[a]) > key(sizes[b]); });
    return o;
  };
  // Height then width, area, longer side, width then height. The factor of a million works as a
  // two-level key only while the smaller term stays below it; sizes in these tests reach at most
  // 1700.
  const std::vector<std::vector<size_t>> orders = {
      order([](const PackSize& s) { return s.h * 1'000'000 + s.w; }),
      order([](const PackSize& s) { return s.w * s.h; }),
      order([](const PackSize& s) { return std::max(s.w, s.h); }),
      order([](const PackSize& s) { return s.w * 1'000'000 + s.h; }),
  };
  std::optional<RefRun> best;
  // All upright runs come before the turning ones, and only a strictly lower top replaces the
  // best, so a tie keeps the earlier run. Runs that fail are passed over; there is no result only
  // when all of them fail.
  for (int t = 0; t < (turn ? 2 : 1); ++t)
    for (const auto& o : orders)
      if (auto run = refRun(sizes, o, width, gap, t == 1); run && (!best || run->top < best->top)) best = run;
  if (!best) return std::nullopt;
  PackResult r;
  r.height = best->top - gap;
  r.place = best->place;
  // A copy, since it is trimmed to the sheet. With height 100 and gap 5, an endless rectangle from
  // y = 40 becomes 100 - 40 - 5 = 55 high. Taking the gap off the width undoes the widening of the
  // strip, and anything under a pixel is left out.
  for (R f : best->free) {
    if (f.y >= r.height) continue;
    f.h = std::min(f.y + f.h, r.height) - f.y - gap;
    f.w -= gap;
    if (f.w >= 1 && f.h >= 1) r.free.push_back({f.x, f.y, f.w, f.h});
  }
  return r;
}

TEST(PackerReference, IdenticalToAPlainTranscription) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int64_t width = pick(20, 1500), gap = pick(0, 2) ? pick(0, 40) : 0;
    const bool turn = pick(0, 1);
    // Few distinct sizes, so equal keys, equal edges and identical free
    // rectangles (the tie rules) come up often.
    std::vector<PackSize> kinds;
    // With turning on, a piece may be up to 200 px wider than the film, so some fit only turned
    // and some jobs can't be packed at all.
    for (int k = pick(1, 8); k > 0; --k) kinds.push_back({pick(1, int(width) + (turn ? 200 : 0)), pick(1, 400)});
    std::vector<PackSize> sizes;
    for (int k = pick(1, 60); k > 0; --k) sizes.push_back(kinds[size_t(pick(0, int(kinds.size()) - 1))]);
    const auto want = refPack(sizes, width, gap, turn);
    const auto got = gangPack_(sizes, width, gap, turn);
    // Both must agree on failure too; only then is a job without a result skipped.
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want) continue;
    EXPECT_EQ(got->height, want->height);
    ASSERT_EQ(got->place.size(), want->place.size());
    for (size_t k = 0; k < want->place.size(); ++k) {
      EXPECT_EQ(got->place[k].x, want->place[k].x) << "piece " << k;
      EXPECT_EQ(got->place[k].y, want->place[k].y) << "piece " << k;
      EXPECT_EQ(got->place[k].turned, want->place[k].turned) << "piece " << k;
    }
    // Compares the order as well as the rectangles, so the packer must list its free space in the
    // same sequence.
    EXPECT_EQ(got->free, want->free);
  }
}

// A plan packs the same pieces over and over: turning and upright, on films
// a pixel apart, with other gaps, and other pieces in between. Whatever the
// packer keeps from one packing must never leak into another's result.
TEST(PackerReference, IdenticalWhenTheSamePiecesArePackedAgain) {
  // The offsets are from the seed's base width and gap; they don't add up from step to step.
  struct Step {
    int64_t dWidth, dGap;
    bool turn;
    bool others;  // a different list of sizes
  };
  // The order matters: the same job comes back after an upright run, a film 1 px wider or
  // narrower, a wider gap, or other pieces, so a result kept under too loose a match would show.
  const Step steps[] = {
      {0, 0, true, false}, {0, 0, false, false}, {0, 0, true, false},  {1, 0, false, false}, {0, 1, true, false},
      {0, 0, false, true}, {0, 0, false, false}, {-1, 0, true, false}, {0, 0, true, true},   {0, 0, true, false},
  };
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int64_t width = pick(200, 1500), gap = pick(0, 30);
    auto list = [&](int n) {
      std::vector<PackSize> sizes;
      // Two below the width, so every piece still fits upright on the film that is 1 px narrower.
      for (int k = 0; k < n; ++k) sizes.push_back({pick(1, int(width) - 2), pick(1, 400)});
      return sizes;
    };
    const auto mine = list(pick(1, 40));
    // The same count, so only the sizes tell them apart.
    auto others = list(int(mine.size()));
    for (size_t k = 0; k < std::size(steps); ++k) {
      const Step& st = steps[k];
      SCOPED_TRACE("step " + std::to_string(k));
      const auto& sizes = st.others ? others : mine;
      // Worked out afresh at each step with nothing kept between calls, so a difference can only
      // come from the packer.
      const auto want = refPack(sizes, width + st.dWidth, gap + st.dGap, st.turn);
      const auto got = gangPack_(sizes, width + st.dWidth, gap + st.dGap, st.turn);
      ASSERT_EQ(got.has_value(), want.has_value());
      if (!want) continue;
      EXPECT_EQ(got->height, want->height);
      ASSERT_EQ(got->place.size(), want->place.size());
      for (size_t i = 0; i < want->place.size(); ++i) {
        EXPECT_EQ(got->place[i].x, want->place[i].x) << "piece " << i;
        EXPECT_EQ(got->place[i].y, want->place[i].y) << "piece " << i;
        EXPECT_EQ(got->place[i].turned, want->place[i].turned) << "piece " << i;
      }
      EXPECT_EQ(got->free, want->free);
    }
  }
}

}  // namespace
}  // namespace korvu
