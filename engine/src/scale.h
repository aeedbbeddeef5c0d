// Bringing designs onto the sheet's 300 DPI grid: pixel sizes from a box and
// its DPI, and resampling a box of an image to a new size.
//
// gangResample_ picks its method from the sizes alone: the same size copies the
// samples; a whole-number enlargement of at least 2 in both directions repeats
// pixels; shrinking (in both directions) averages areas; anything that grows
// uses a Catmull-Rom cubic. Both filters work on premultiplied alpha so clear
// pixels add no colour, and round half up back to the image's own depth.
// Results are identical whatever the thread count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image.h"
#include "result.h"

namespace korvu {

// The sheet resolution. No setting changes it.
constexpr int gangExportDpi_() { return 300; }

struct PxSize {
  uint32_t w = 1;
  uint32_t h = 1;
  bool operator==(const PxSize&) const = default;
};

// w = max(1, round half up(box.w / srcDpi × dstDpi)), h likewise; the division
// comes first. Sizes past the 32-bit range (absurdly low source DPI) are held
// at its top, so the resample that follows fails as too large instead of wrapping.
PxSize gangPxSize_(const PixelBox& box, double srcDpi, double dstDpi);

// The samples of a box, width × height × 4 at the image's sample width. For the
// whole image this is a view of the image's own array (no copy: keep the image
// alive while it is used); for any other box an owned copy.
class Extracted {
 public:
  explicit Extracted(std::span<const uint8_t> view) : view_(view) {}
  explicit Extracted(std::vector<uint8_t> owned) : owned_(std::move(owned)), view_(owned_) {}
  Extracted(Extracted&& o) noexcept : owned_(std::move(o.owned_)), view_(o.view_) {}
  Extracted(const Extracted&) = delete;
  Extracted& operator=(const Extracted&) = delete;
  Extracted& operator=(Extracted&&) = delete;

  std::span<const uint8_t> bytes() const { return view_; }
  bool copied() const { return !owned_.empty(); }

 private:
  std::vector<uint8_t> owned_;  // vector moves keep their buffer, so view_ stays valid
  std::span<const uint8_t> view_;
};

// The box must lie inside the image (it is clipped to it otherwise).
Extracted gangExtract_(const Image& img, const PixelBox& box);

// A new image of dw × dh (each raised to at least 1) at the source's depth,
// color, icc and srgb, with dpi 300, holding the box's content. The input is
// not changed. Fails when the box does not lie inside the image, or with
// GANG_TOO_LARGE_ when the result cannot be held. `threads` as in parallelFor.
Result<Image> gangResample_(const Image& img, const PixelBox& box, uint32_t dw, uint32_t dh, unsigned threads = 0);
// The same, but may take over the input's samples when nothing changes (whole
// box, same size), so a 300 DPI design is never copied.
Result<Image> gangResample_(Image&& img, const PixelBox& box, uint32_t dw, uint32_t dh, unsigned threads = 0);

}  // namespace korvu
