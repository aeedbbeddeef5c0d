#include "free_space.h"

#include <algorithm>

namespace korvu {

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
    const double x0 = std::max(r.x, box.x), x1 = std::min(r.x + r.w, box.x + box.w);
    const double y0 = std::max(r.y, box.y), y1 = std::min(r.y + r.h, box.y + box.h);
    if (x1 <= x0 || y1 <= y0) {
      out.push_back(r);
      continue;
    }
    auto piece = [&](double x, double y, double w, double h) {
      if (w < 1 || h < 1) return;
      FreeRect p = r;
      p.x = x, p.y = y, p.w = w, p.h = h;
      out.push_back(std::move(p));
    };
    piece(r.x, r.y, x0 - r.x, r.h);
    piece(x1, r.y, r.x + r.w - x1, r.h);
    piece(x0, r.y, x1 - x0, y0 - r.y);
    piece(x0, y1, x1 - x0, r.y + r.h - y1);
  }
  return out;
}

static Box boxOf(const Placement& p) {
  return Box{double(p.x), double(p.y), double(p.w), double(p.h)};
}

std::vector<FreeRect> gangFreeInBox_(const Region& region, std::span<const Placement> placed, double gap) {
  const Box b{region.x, region.y, region.w, region.h};
  FreeRect whole{b.x, b.y, b.w, b.h, region.owned, region.owned ? region.customer : std::string(), b};
  std::vector<FreeRect> free{whole};
  for (const Placement& p : placed) {
    if (auto claim = gangBlock_(boxOf(p), b, gap)) free = gangSubtract_(free, *claim);
  }
  std::erase_if(free, [](const FreeRect& r) { return r.w < 1 || r.h < 1; });
  return free;
}

std::vector<FreeRect> gangFreeAround_(double width, double height, std::span<const Placement> placed, double gap) {
  Region r;
  r.w = width;
  r.h = height;
  return gangFreeInBox_(r, placed, gap);
}

}  // namespace korvu
