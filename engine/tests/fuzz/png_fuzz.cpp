// libFuzzer target for the PNG reader: any bytes must decode to a consistent
// image or fail with a named reason, never crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = korvu::gangDecode_(std::span<const uint8_t>(data, size), "f");
  if (r.ok()) {
    const korvu::Image& img = *r;
    if (img.px.size() != img.pixels() * 4 * img.sampleBytes()) std::abort();
    if (img.depth != 8 && img.depth != 16) std::abort();
    if (!img.color && img.icc) std::abort();
  } else if (r.error().rfind("f: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
