#include "free_space.h"

#include <algorithm>

namespace korvu {
namespace {

// Calls `piece` with the parts of `r` outside `c`: the strip left of the
// shared part (full height), the strip right of it, then above and below it
// between its sides; parts under 1 pixel are left out. False when the two do
// not share area (and `r` stays whole).
template <class Emit>
bool cutOut(const Box& r, const Box& c, Emit&& piece) {
  const double x0 = std::max(r.x, c.x), x1 = std::min(r.x + r.w, c.x + c.w);
  const double y0 = std::max(r.y, c.y), y1 = std::min(r.y + r.h, c.y + c.h);
  if (x1 <= x0 || y1 <= y0) return false;
  auto part = [&](double x, double y, double w, double h) {
    if (w >= 1 && h >= 1) piece(Box{x, y, w, h});
  };
  part(r.x, r.y, x0 - r.x, r.h);
  part(x1, r.y, r.x + r.w - x1, r.h);
  part(x0, r.y, x1 - x0, y0 - r.y);
  part(x0, y1, x1 - x0, r.y + r.h - y1);
  return true;
}

Box boxOf(const Placement& p) { return Box{double(p.x), double(p.y), double(p.w), double(p.h)}; }

}  // namespace

std::optional<Box> gangBlock_(const Box& p, const Box& b, double gap) {
  const double left = std::max(b.x, p.x - gap);
  const double top = std::max(b.y, p.y - gap);
  const double right = std::min(b.x + b.w, p.x + p.w + gap);
  const double bottom = std::min(b.y + b.h, p.y + p.h + gap);
  if (right - left < 1 || bottom - top < 1) return std::nullopt;
  return Box{left, top, right - left, bottom - top};
}

std::vector<FreeRect> gangSubtract_(const std::vector<FreeRect>& list, const Box& box) {
  std::vector<FreeRect> out;
  out.reserve(list.size() + 4);
  for (const FreeRect& r : list) {
    const bool cut = cutOut(Box{r.x, r.y, r.w, r.h}, box, [&](const Box& b) {
      FreeRect p = r;
      p.x = b.x, p.y = b.y, p.w = b.w, p.h = b.h;
      out.push_back(std::move(p));
    });
    if (!cut) out.push_back(r);
  }
  return out;
}

std::vector<FreeRect> gangFreeInBox_(const Region& region, std::span<const Placement> placed, double gap) {
  // Counted on bare boxes in two buffers that swap, and tagged with the owner
  // and clip only at the end: a long sheet takes hundreds of subtractions and
  // the tags would otherwise be copied on every one.
  const Box b{region.x, region.y, region.w, region.h};
  std::vector<Box> free{b}, next;
  for (const Placement& p : placed) {
    const auto claim = gangBlock_(boxOf(p), b, gap);
    if (!claim) continue;
    next.clear();
    for (const Box& r : free)
      if (!cutOut(r, *claim, [&](const Box& part) { next.push_back(part); })) next.push_back(r);
    free.swap(next);
  }
  std::vector<FreeRect> out;
  out.reserve(free.size());
  for (const Box& r : free) {
    if (r.w < 1 || r.h < 1) continue;
    out.push_back({r.x, r.y, r.w, r.h, region.owned, region.owned ? region.customer : std::string(), b});
  }
  return out;
}

std::vector<FreeRect> gangFreeAround_(double width, double height, std::span<const Placement> placed, double gap) {
  Region r;
  r.w = width;
  r.h = height;
  return gangFreeInBox_(r, placed, gap);
}

}  // namespace korvu
