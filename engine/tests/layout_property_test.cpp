// Seeded random workloads through the packer and every layout mode, checking
// what must hold whatever the sizes: nothing overlaps (gap included),
// everything stays inside the usable width and the content limit, every piece
// goes on exactly one sheet, and fillers never lengthen a sheet or leave
// their owner's band.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "free_space.h"
#include "layout.h"
#include "packer.h"
#include "split.h"

namespace korvu {
namespace {

// Doubles, because filler spots can lie at fractions of a pixel while pieces are whole.
struct Rect {
  double x, y, w, h;
};

// True when the two rectangles are at least `gap` apart across or down.
bool apart(const Rect& a, const Rect& b, double gap) {
  // One direction is enough, and exactly the gap is allowed: with a gap of 5, a piece ending at 10
  // is apart from one starting at 15, but not from one starting at 14 unless they are apart down
  // the sheet.
  return a.x + a.w + gap <= b.x || b.x + b.w + gap <= a.x || a.y + a.h + gap <= b.y || b.y + b.h + gap <= a.y;
}

// Sizes are in pixels; a limit of 0 means sheets of any length.
struct Workload {
  std::vector<Piece> pieces;
  std::vector<FillerSize> fillers;
  int64_t width = 0, gap = 0, limit = 0;
};

// A seed repeats its workload with the same standard library, but uniform_int_distribution may map
// numbers differently in another, so don't rely on a given seed's exact sizes.
Workload randomWorkload(uint32_t seed, bool withLimit) {
  std::mt19937 rng(seed);
  // Each call draws from the shared generator, so adding or moving a pick changes everything drawn
  // after it for that seed. Picks inside one pair of braces run left to right.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Workload w;
  w.width = pick(200, 900);
  // A quarter of the workloads have no gap, so touching pieces are tried too.
  w.gap = pick(0, 3) == 0 ? 0 : pick(1, 25);
  w.limit = withLimit ? pick(300, 1200) : 0;
  // Includes no name, two names that differ only in case, and two that sort differently as text
  // and as numbers.
  const char* customers[] = {"", "Acme", "acme", "Shop 2", "Shop 10", "Zed"};
  const int n = pick(1, 60);
  for (int k = 0; k < n; ++k) {
    // About a third of the pieces are slivers of at most 40 px. None is wider than the film, so
    // each fits upright.
    const int64_t pw = pick(1, 3) == 1 ? pick(1, 40) : pick(10, int(w.width));
    // With a limit, no piece is taller than it, so each can go on a sheet of its own; otherwise no
    // valid split would exist.
    const int64_t ph = pick(1, withLimit ? int(std::min<int64_t>(w.limit, 500)) : 500);
    w.pieces.push_back({pw, ph, customers[pick(0, 5)]});
  }
  const int fillers = pick(0, 4);
  // The ids must differ, because checkArrangement finds a filler's customer and shop flag by id.
  // About one filler in three is a shop filler.
  for (int k = 0; k < fillers; ++k)
    w.fillers.push_back({"filler " + std::to_string(k), double(pick(5, 80)), double(pick(5, 80)), customers[pick(0, 5)],
                         pick(0, 2) == 0});
  return w;
}

TEST(PackerProperty, PlacementsStayApartInsideTheStrip) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int64_t width = pick(50, 600), gap = pick(0, 20);
    // Even seeds may turn pieces, odd seeds may not.
    const bool turn = seed % 2 == 0;
    std::vector<PackSize> sizes;
    for (int k = pick(1, 40); k > 0; --k) sizes.push_back({pick(1, int(width)), pick(1, 300)});
    auto r = gangPack_(sizes, width, gap, turn);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->place.size(), sizes.size());
    std::vector<Rect> rects;
    int64_t bottom = 0;
    for (size_t k = 0; k < sizes.size(); ++k) {
      const PackPlace& p = r->place[k];
      if (!turn) {
        EXPECT_FALSE(p.turned);
      }
      // Turning a square changes nothing, so the packer must report it as not turned.
      if (sizes[k].w == sizes[k].h) {
        EXPECT_FALSE(p.turned);
      }
      // A PackPlace holds only the corner and the turn, so the size as placed has to be worked out
      // here.
      const double w = double(p.turned ? sizes[k].h : sizes[k].w), h = double(p.turned ? sizes[k].w : sizes[k].h);
      EXPECT_GE(p.x, 0);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(double(p.x) + w, double(width));
      rects.push_back({double(p.x), double(p.y), w, h});
      bottom = std::max(bottom, p.y + int64_t(h));
    }
    // The height ends at the lowest piece, with no gap added below it.
    EXPECT_EQ(r->height, bottom);
    for (size_t a = 0; a < rects.size(); ++a)
      for (size_t b = a + 1; b < rects.size(); ++b) EXPECT_TRUE(apart(rects[a], rects[b], double(gap)));
    for (const PackRect& f : r->free) {
      EXPECT_LE(f.y + f.h, r->height);
      // Checked with a gap of 0: this only asks that free space and pieces don't overlap.
      for (const Rect& p : rects) EXPECT_TRUE(apart({double(f.x), double(f.y), double(f.w), double(f.h)}, p, 0));
    }
  }
}

// Returns void because ASSERT macros need it. A failed ASSERT leaves only this function, and the
// caller goes on to the next workload.
void checkArrangement(const Workload& w, std::string_view mode, const std::vector<ArrangedSheet>& sheets,
                      std::optional<double> fillerMax) {
  const double gap = double(w.gap);
  if (w.limit == 0) {
    EXPECT_EQ(sheets.size(), 1u);
  }
  // Counted across all sheets and checked at the end, so both a lost piece and one placed twice
  // are caught.
  std::vector<int> seen(w.pieces.size(), 0);
  for (const ArrangedSheet& s : sheets) {
    std::vector<Rect> all;
    int64_t bottom = 0;
    for (const Placement& p : s.placed) {
      ASSERT_LT(p.i, w.pieces.size());
      ++seen[p.i];
      const Piece& piece = w.pieces[p.i];
      // Unlike the packer's result, a Placement holds its size after turning, so the piece's sides
      // are swapped for the comparison.
      EXPECT_EQ(p.w, p.turned ? piece.h : piece.w);
      EXPECT_EQ(p.h, p.turned ? piece.w : piece.h);
      if (!gangModeTurns_(mode)) {
        EXPECT_FALSE(p.turned);
      }
      EXPECT_GE(p.x, 0);
      EXPECT_GE(p.y, 0);
      if (mode != "rows" || piece.w <= w.width) {
        EXPECT_LE(p.x + p.w, w.width);
      }
      all.push_back({double(p.x), double(p.y), double(p.w), double(p.h)});
      bottom = std::max(bottom, p.y + p.h);
    }
    // bottom covers the pieces alone at this point, so a filler that made the sheet longer would
    // fail here.
    EXPECT_EQ(s.height, bottom);
    if (w.limit > 0) {
      EXPECT_LE(s.height, w.limit);
    }
    // The cap applies to each sheet by itself. No value means no cap, while 0, as for seed 25,
    // allows no filler at all.
    if (fillerMax) {
      EXPECT_LE(double(s.fillers.size()), *fillerMax);
    }
    for (const FillerSpot& f : s.fillers) {
      EXPECT_GE(f.x, 0);
      EXPECT_GE(f.y, 0);
      // The 0.01 px allows for rounding in fractional filler positions.
      EXPECT_LE(f.x + f.w, double(w.width) + 0.01);
      EXPECT_LE(f.y + f.h, double(s.height) + 0.01);  // never lengthens the sheet
      const auto filler =
          std::find_if(w.fillers.begin(), w.fillers.end(), [&](const FillerSize& x) { return x.id == f.id; });
      ASSERT_NE(filler, w.fillers.end());
      if (mode == "bands") {
        const auto band = std::find_if(s.bands.begin(), s.bands.end(), [&](const Band& b) {
          return f.y >= double(b.y) && f.y + f.h <= double(b.y + b.h) + 0.01;
        });
        ASSERT_NE(band, s.bands.end()) << "filler outside every band";
        // A shop filler may go in any customer's band; any other filler only in its own
        // customer's.
        if (!filler->shop) {
          EXPECT_EQ(band->customer, filler->customer);
        }
      }
      all.push_back({f.x, f.y, f.w, f.h});
    }
    // Pieces and fillers are compared together, so the full gap must hold between the two kinds as
    // well.
    for (size_t a = 0; a < all.size(); ++a)
      for (size_t b = a + 1; b < all.size(); ++b)
        ASSERT_TRUE(apart(all[a], all[b], gap)) << "overlap on a sheet in mode " << mode;
    if (mode == "bands") {
      // With a gap of 5, a band from 0 to 100 puts the cut at 102.5, mid-gap, and the next band at
      // 105. A sheet with one band skips this loop.
      for (size_t k = 0; k + 1 < s.bands.size(); ++k) {
        ASSERT_EQ(s.cuts.size(), s.bands.size() - 1);
        EXPECT_DOUBLE_EQ(s.cuts[k], double(s.bands[k].y + s.bands[k].h) + gap / 2);
        EXPECT_EQ(s.bands[k + 1].y, s.bands[k].y + s.bands[k].h + w.gap);
      }
      for (const Placement& p : s.placed) {
        const bool inBand = std::any_of(s.bands.begin(), s.bands.end(), [&](const Band& b) {
          return b.customer == p.customer && p.y >= b.y && p.y + p.h <= b.y + b.h;
        });
        EXPECT_TRUE(inBand);
      }
    }
    // A cut at or below the sheet's bottom edge would separate nothing.
    for (double c : s.cuts) EXPECT_LT(c, double(s.height));
  }
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "piece " << i;
}

class ArrangeProperty : public testing::TestWithParam<const char*> {};

TEST_P(ArrangeProperty, EveryPieceOnceApartAndWithinLimits) {
  const std::string mode = GetParam();
  size_t fillersPlaced = 0, sheetsMade = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    for (bool withLimit : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (withLimit ? " with limit" : ""));
      // The mode's length shifts the seed: "rows" and "upright" get workloads of their own, while
      // "tight" and "bands", both five letters, share theirs.
      Workload w = randomWorkload(seed * 7919 + uint32_t(mode.size()), withLimit);
      // Tight and bands may turn a piece; keep every piece placeable upright
      // in the width, as the callers' checks do.
      const std::optional<double> fillerMax = seed % 3 == 0 ? std::nullopt : std::optional<double>(double(seed % 25));
      auto sheets = gangArrange_(w.pieces, w.width, w.gap, mode, w.limit, w.fillers, {seed % 4 != 0, fillerMax});
      ASSERT_TRUE(sheets.has_value());
      checkArrangement(w, mode, *sheets, fillerMax);
      sheetsMade += sheets->size();
      for (const ArrangedSheet& s : *sheets) fillersPlaced += s.fillers.size();
    }
  }
  // The workloads must exercise what is checked: fillers and split jobs.
  EXPECT_GT(fillersPlaced, 100u);
  // The 60 runs without a limit make one sheet each, so over 140 must come from the 60 limited
  // runs, more than two a run on average.
  EXPECT_GT(sheetsMade, 200u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArrangeProperty, testing::Values("tight", "upright", "rows", "bands"));

TEST(Fillers, NeverPlacedOnAnEmptySheet) {
  const std::vector<FillerSize> fillers = {{"f", 10, 10, "", true}};
  Layout empty;
  empty.regions.push_back(Region{0, 0, 100, 0, false, {}, {}});
  EXPECT_TRUE(gangPlaceFillers_(empty, 100, 5, fillers, {}).empty());
  // No pieces is a success with no sheets, not a failure and not one empty sheet.
  auto none = gangArrange_({}, 100, 5, "tight", 0, fillers, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST(Fillers, FreeListIsRecountedWhenTheLayoutHasNone) {
  // A layout that carries its regions but no free list of its own.
  Layout sheet;
  sheet.height = 40;
  sheet.placed = {{0, 0, 0, 40, 40, false, ""}};
  sheet.regions.push_back(Region{0, 0, 100, 40, false, {}, sheet.placed});
  const std::vector<FillerSize> fillers = {{"f", 20, 20, "", false}};
  const auto spots = gangPlaceFillers_(sheet, 100, 10, fillers, {true, std::nullopt});
  // The piece ends at 40, so with the gap free space starts at 50. The second filler starts at 50
  // + 20 + 10 = 80 and ends at 100, the film's edge. A second row would start at 30 and end at 50,
  // past the height of 40.
  ASSERT_EQ(spots.size(), 2u);
  EXPECT_EQ(spots[0].x, 50);
  EXPECT_EQ(spots[1].x, 80);
}

TEST(FreeSpace, RectanglesStayDisjointAndOutsideEveryClaim) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Workload w = randomWorkload(seed, false);
    auto layout = gangLayoutOnce_(w.pieces, w.width, w.gap, "tight");
    ASSERT_TRUE(layout.has_value());
    // These rectangles already keep the gap from the pieces and must not overlap each other,
    // whereas rectangles in the packer's own free list may.
    const auto free = gangFreeAround_(double(w.width), double(layout->height), layout->placed, double(w.gap));
    for (size_t a = 0; a < free.size(); ++a) {
      const FreeRect& r = free[a];
      EXPECT_GE(r.w, 1);
      EXPECT_GE(r.h, 1);
      EXPECT_LE(r.x + r.w, double(w.width));
      EXPECT_LE(r.y + r.h, double(layout->height));
      for (size_t b = a + 1; b < free.size(); ++b)
        EXPECT_TRUE(apart({r.x, r.y, r.w, r.h}, {free[b].x, free[b].y, free[b].w, free[b].h}, 0));
      for (const Placement& p : layout->placed)
        EXPECT_TRUE(apart({r.x, r.y, r.w, r.h}, {double(p.x), double(p.y), double(p.w), double(p.h)}, double(w.gap)));
    }
  }
}

}  // namespace
}  // namespace korvu
