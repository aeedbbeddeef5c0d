// libFuzzer target for the PNG reader: any bytes must decode to a consistent
// image or fail with a named reason, never crash, leak or read out of bounds,
// and read a few bytes at a time (as a file is) exactly as they do whole;
// its profile summary must come out whole; small images then go through dust
// stripping, trimming, statistics and scaling.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "../support/chopped_source.h"
#include "alpha_stats.h"
#include "png_reader.h"
#include "profile.h"
#include "scale.h"
#include "trim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = korvu::gangDecode_(std::span<const uint8_t>(data, size), "f");
  {
    korvu::testsrc::ChoppedSource pieces(std::span<const uint8_t>(data, size), size ? 1 + data[size - 1] % 16 : 1);
    const auto again = korvu::gangDecodeSource_(pieces, "f");
    if (again.ok() != r.ok() || again.error() != r.error()) std::abort();
    if (r.ok() && (again->px != r->px || again->icc != r->icc || again->dpi != r->dpi || again->srgb != r->srgb))
      std::abort();
  }
  if (r.ok()) {
    const korvu::Image& img = *r;
    if (img.px.size() != img.pixels() * 4 * img.sampleBytes()) std::abort();
    if (img.depth != 8 && img.depth != 16) std::abort();
    if (!img.color && img.icc) std::abort();
    if (img.icc && img.icc->size() > korvu::GANG_ICC_KEEP_MAX_) std::abort();
    // The profile the sheet build reads from the same image.
    const auto p = korvu::gangProfile_(
        img.color, img.icc ? std::optional(std::span<const uint8_t>(*img.icc)) : std::nullopt, img.srgb);
    if (p.name.empty() || p.key.empty()) std::abort();
    // Small images also go through the steps every design takes next.
    if (img.pixels() > 0 && img.pixels() <= (1u << 16)) {
      korvu::Image copy = img;
      korvu::gangStripDust_(copy);
      const auto box = korvu::gangTrimBox_(copy);
      korvu::gangAlphaStats_(copy);
      if (box) {
        const uint32_t dw = 1 + data[size % 7] % 64, dh = 1 + data[size % 5] % 64;
        auto scaled = korvu::gangResample_(copy, *box, dw, dh, 1 + size % 3);
        if (!scaled || scaled->w != dw || scaled->h != dh) std::abort();
      }
    }
  } else if (r.error().rfind("f: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
