/*
 * Places pieces on a sheet of unbounded length, in plain rows or through the strip packer, and
 * describes the result as placements, cut lines, regions and free space. gangPackGroup_ is the
 * bridge to the packer: it ties the packer's positions back to the caller's piece indices, and the
 * band, whole-sheet and limited-length layouts build on it. The row layout does its own placing.
 * Free space is counted region by region, once a region's pieces are final.
 */
#include "layout.h"

#include <algorithm>
#include <numeric>

#include "collate.h"
#include "free_space.h"
#include "packer.h"

namespace korvu {
namespace {

constexpr double kSlack = 0.01;  // limits are compared with this much room

int64_t bottomOf(const Placement& p) { return p.y + p.h; }

int64_t maxBottom(std::span<const Placement> placed) {
  int64_t h = 0;
  for (const Placement& p : placed) h = std::max(h, bottomOf(p));
  return h;
}

}  // namespace

bool gangModeTurns_(std::string_view mode) { return mode == "tight" || mode == "bands"; }

// place[k] belongs to sizes[k], so both must follow the order of `group`. An empty group gives an
// empty pack of height 0, while no value means the packer gave no result.
std::optional<GroupPack> gangPackGroup_(std::span<const Piece> pieces, std::span<const size_t> group, int64_t width,
                                        int64_t gap, bool turn) {
  GroupPack out;
  if (group.empty()) return out;
  std::vector<PackSize> sizes;
  sizes.reserve(group.size());
  for (size_t i : group) sizes.push_back({pieces[i].w, pieces[i].h});
  auto packed = gangPack_(sizes, width, gap, turn);
  if (!packed) return std::nullopt;
  out.placed.reserve(group.size());
  for (size_t k = 0; k < group.size(); ++k) {
    const Piece& piece = pieces[group[k]];
    const PackPlace& at = packed->place[k];
    // A turned piece swaps its sides: 100 × 40 is recorded as 40 × 100.
    out.placed.push_back({group[k], at.x, at.y, at.turned ? piece.h : piece.w, at.turned ? piece.w : piece.h, at.turned,
                          piece.customer});
  }
  out.height = packed->height;
  out.free.reserve(packed->free.size());
  for (const PackRect& r : packed->free) out.free.push_back({double(r.x), double(r.y), double(r.w), double(r.h)});
  return out;
}

// Packs the whole group first; when that overruns, keeps the pieces that end within the limit and
// packs those again, which can close the holes left by the dropped ones.
GroupFit gangFitGroup_(std::span<const Piece> pieces, std::span<const size_t> group, int64_t width, int64_t gap,
                       int64_t limit) {
  GroupFit fit;
  auto first = gangPackGroup_(pieces, group, width, gap, true);
  if (!first) return fit;
  auto useAll = [&](GroupPack& pack, std::vector<size_t> used) {
    fit.placed = std::move(pack.placed);
    fit.height = pack.height;
    fit.used = std::move(used);
  };
  if (limit <= 0 || first->height <= limit + kSlack) {
    useAll(*first, {group.begin(), group.end()});
    return fit;
  }
  std::vector<size_t> kept;
  std::vector<Placement> keptPlaced;
  for (const Placement& p : first->placed) {
    if (bottomOf(p) > limit + kSlack) continue;
    kept.push_back(p.i);
    keptPlaced.push_back(p);
  }
  if (kept.empty()) return fit;
  auto again = gangPackGroup_(pieces, kept, width, gap, true);
  if (again && again->height <= limit + kSlack) {
    useAll(*again, kept);
    return fit;
  }
  // The second packing can still overrun. The kept pieces' first positions are known to fit, so
  // they stand. The height must be read before the move.
  fit.height = maxBottom(keptPlaced);
  fit.placed = std::move(keptPlaced);
  fit.used = std::move(kept);
  return fit;
}

Layout gangLayoutRows_(std::span<const Piece> pieces, int64_t width, int64_t gap, bool sort, bool countFree) {
  std::vector<size_t> order(pieces.size());
  std::iota(order.begin(), order.end(), size_t{0});
  if (sort) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      if (pieces[a].h != pieces[b].h) return pieces[a].h > pieces[b].h;
      return pieces[a].w > pieces[b].w;
    });
  }
  Layout out;
  // The row being filled: a region across the usable width, as high as its
  // tallest piece; `x` is the right edge of its last piece.
  Region row{0, 0, double(width), 0, false, {}, {}};
  int64_t x = 0;
  auto closeRow = [&] {
    if (row.placed.empty()) return;
    // Taken while the row is still intact, as the next line moves it away.
    const double next = row.y + row.h + double(gap);
    out.regions.push_back(std::move(row));
    row = Region{0, next, double(width), 0, false, {}, {}};
  };
  for (size_t i : order) {
    const Piece& piece = pieces[i];
    int64_t at = row.placed.empty() ? 0 : x + gap;
    // With width 100 and gap 10, a piece 40 wide after one 60 wide would start at 70 and end at
    // 110, so it opens a new row. The first piece of a row is taken without this test.
    if (!row.placed.empty() && at + piece.w > width) {
      closeRow();
      at = 0;
    }
    row.placed.push_back({i, at, int64_t(row.y), piece.w, piece.h, false, piece.customer});
    row.h = std::max(row.h, double(piece.h));
    x = at + piece.w;
  }
  // The last row has no following piece to close it.
  closeRow();
  for (size_t r = 0; r < out.regions.size(); ++r) {
    const Region& reg = out.regions[r];
    out.placed.insert(out.placed.end(), reg.placed.begin(), reg.placed.end());
    // Cuts lie between rows, with none after the last: a row ending at 200 with gap 5 is cut at
    // 202.5.
    if (r + 1 < out.regions.size()) out.cuts.push_back(reg.y + reg.h + double(gap) / 2);
    if (!countFree) continue;
    auto free = gangFreeInBox_(reg, reg.placed, double(gap));
    out.free.insert(out.free.end(), free.begin(), free.end());
  }
  out.height = out.regions.empty() ? 0 : int64_t(out.regions.back().y + out.regions.back().h);
  return out;
}

// Names are told apart by their exact text but sorted by base letters, so two spellings that
// differ in case stay two customers and get two bands.
std::vector<std::string> gangCustomerNames_(std::span<const Piece> pieces) {
  std::vector<std::string> names;
  for (const Piece& p : pieces)
    if (std::find(names.begin(), names.end(), p.customer) == names.end()) names.push_back(p.customer);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // The empty name sorts first, and compared with itself it counts as equal, as a sort order
    // requires.
    if (a.empty() || b.empty()) return a.empty() && !b.empty();
    return collateCompare(a, b, Strength::Base) < 0;
  });
  return names;
}

Layout gangLayoutBands_(std::span<const Piece> pieces, int64_t width, int64_t gap, bool countFree) {
  Layout out;
  int64_t y = 0;
  bool anyBand = false;
  for (const std::string& customer : gangCustomerNames_(pieces)) {
    std::vector<size_t> group;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i].customer == customer) group.push_back(i);
    auto pack = gangPackGroup_(pieces, group, width, gap, true);
    if (!pack) continue;
    // The cut goes between two bands only, so a customer left out at the end
    // leaves no stray cut below the last band.
    if (anyBand) {
      // A first band 100 high with gap 5 is cut at 102.5, and the next band starts at 105.
      out.cuts.push_back(double(y) + double(gap) / 2);
      y += gap;
    }
    anyBand = true;
    Region region{0, double(y), double(width), double(pack->height), true, customer, {}};
    for (Placement& p : pack->placed) {
      // The packer starts each band at 0. The shift comes before both copies, so the region and
      // the sheet hold the same positions.
      p.y += y;
      region.placed.push_back(p);
      out.placed.push_back(p);
    }
    out.bands.push_back({customer.empty() ? "Customer" : customer, y, pack->height, customer});
    if (countFree) {
      auto free = gangFreeInBox_(region, region.placed, double(gap));
      out.free.insert(out.free.end(), free.begin(), free.end());
    }
    out.regions.push_back(std::move(region));
    y += pack->height;
  }
  out.height = maxBottom(out.placed);
  return out;
}

std::optional<Layout> gangLayoutOnce_(std::span<const Piece> pieces, int64_t width, int64_t gap, std::string_view mode,
                                      bool countFree) {
  if (mode == "rows") return gangLayoutRows_(pieces, width, gap, true, countFree);
  if (mode == "bands") return gangLayoutBands_(pieces, width, gap, countFree);
  std::vector<size_t> all(pieces.size());
  std::iota(all.begin(), all.end(), size_t{0});
  auto pack = gangPackGroup_(pieces, all, width, gap, mode != "upright");
  if (!pack) return std::nullopt;
  Layout out;
  out.placed = std::move(pack->placed);
  out.height = maxBottom(out.placed);
  out.packFree = std::move(pack->free);
  // Copies out.placed, so it must come after the move that fills it. With no pieces there is still
  // one region, of height 0.
  Region whole{0, 0, double(width), double(out.height), false, {}, out.placed};
  if (countFree) out.free = gangFreeInBox_(whole, whole.placed, double(gap));
  out.regions.push_back(std::move(whole));
  return out;
}

}  // namespace korvu
