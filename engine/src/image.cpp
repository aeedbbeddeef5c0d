#include "image.h"

#include "big_alloc.h"

namespace korvu {

Result<Image> gangNewImage_(uint32_t w, uint32_t h, int depth) {
  const auto bytes = gangPxBytes_(w, h, depth);
  if (!bytes) return fail(GANG_TOO_LARGE_);
  // Scaled designs and sheets-to-be are as large as decoded ones: the same
  // large pages, and the same refusal when memory runs out.
  auto px = gangBigBytes_(*bytes);
  if (!px) return fail(GANG_TOO_LARGE_);
  Image img;
  img.w = w;
  img.h = h;
  img.depth = depth == 16 ? 16 : 8;
  img.px = std::move(*px);
  return img;
}

}  // namespace korvu
