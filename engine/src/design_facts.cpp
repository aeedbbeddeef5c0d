/*
 * Gathers a design's facts in two stages: the header first, then, after rewinding the source, a
 * full decode if the image is small enough or a thumbnail is wanted. A failure ends the work early
 * but keeps the facts already filled in. The in-memory overload wraps its bytes in a MemorySource
 * and takes the same path.
 */
#include "design_facts.h"

#include "alpha_stats.h"
#include "png_header.h"
#include "png_reader.h"
#include "trim.h"

namespace korvu {

namespace {

void takeThumb(Inspection& out, const Image& img) {
  auto thumb = makeThumb(img);
  if (!thumb) {
    out.facts.noThumb = true;
    return;
  }
  // A box already found by the full decode wins over the thumbnail's.
  if (!out.facts.trim) out.facts.trim = thumb->trim;
  out.facts.tscale = thumb->scale;
  out.thumb = std::move(*thumb);
}

}  // namespace

Inspection inspectDesign(std::span<const uint8_t> bytes, std::string_view name, bool wantThumb) {
  MemorySource source(bytes);
  return inspectDesign(source, name, wantThumb);
}

Inspection inspectDesign(ByteSource& source, std::string_view name, bool wantThumb) {
  Inspection out;
  DesignFacts& f = out.facts;
  auto header = pngHeader(pngHead(source));
  if (!source.failure().empty() || !header) {
    f.error = !source.failure().empty() ? source.failure() : header.error();
    return out;
  }
  f.headerRead = true;
  f.w = header->w;
  f.h = header->h;
  f.dpi = header->dpi;
  f.depth = header->depth;
  std::optional<std::span<const uint8_t>> icc;
  if (header->icc) icc = std::span<const uint8_t>(*header->icc);
  f.profile = gangProfile_(header->color, icc, header->srgb);

  // Widened before multiplying, because 70000 x 70000 is 4.9 billion and would wrap in 32 bits.
  const bool full = uint64_t(f.w) * f.h <= INSPECT_MAX_PX;
  if (!full && !wantThumb) return out;

  if (!source.rewind()) {
    f.error = source.failure();
    return out;
  }
  auto img = gangDecodeSource_(source, name);
  // Tested before the decoder's result: a failed read simply ends the bytes, which could otherwise
  // pass for a damaged PNG.
  if (!source.failure().empty()) {
    f.error = source.failure();
    return out;
  }
  if (!img) {
    // Only a full decode's failure is the design's: a design too large to
    // inspect is decoded for its picture alone, and the sheet build reports
    // whatever is wrong with it.
    if (full) f.error = img.error();
    if (wantThumb) f.noThumb = true;
    return out;
  }
  if (full) {
    f.exact = true;
    if (auto box = gangTrimBox_(*img)) {
      f.trim = box;
      const AlphaStats stats = gangAlphaStats_(*img);
      f.halo = stats.haloRisk;
      f.softPct = stats.softPct;
    } else {
      f.error = TRANSPARENT_DESIGN;
    }
  }
  if (wantThumb) takeThumb(out, *img);
  return out;
}

void thumbNotStored(DesignFacts& facts) {
  facts.tscale.reset();
  facts.noThumb = true;
}

}  // namespace korvu
