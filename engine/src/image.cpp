#include "image.h"

#include <new>

namespace korvu {

Result<Image> gangNewImage_(uint32_t w, uint32_t h, int depth) {
  const auto bytes = gangPxBytes_(w, h, depth);
  if (!bytes) return fail(GANG_TOO_LARGE_);
  Image img;
  img.w = w;
  img.h = h;
  img.depth = depth == 16 ? 16 : 8;
#if defined(__cpp_exceptions)
  try {
    img.px.resize(*bytes);
  } catch (const std::bad_alloc&) {
    return fail(GANG_TOO_LARGE_);
  }
#else
  img.px.resize(*bytes);
#endif
  return img;
}

}  // namespace korvu
