// A design's facts: what the library keeps per design file so cards and the
// sheet plan never decode a PNG again until the file changes (pixel size, DPI,
// depth, colour profile, trim box, soft-edge figures, thumbnail scale, the
// reason it cannot be used). Computed here from the file's bytes alone, the
// same way on the host's worker threads, in korvu-cli and in engine.wasm, and
// written to JSON by one writer (design_facts_json.h).
//
// Memory: a design is decoded whole only when it has at most INSPECT_MAX_PX
// pixels; a larger one is decoded for its thumbnail only (when one is asked
// for) and the image is let go as soon as the thumbnail is made. Nothing is
// kept between calls; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "byte_source.h"
#include "file_stamp.h"
#include "image.h"
#include "profile.h"
#include "thumb.h"

namespace korvu {

inline constexpr int INFO_V = 3;
inline constexpr uint64_t INSPECT_MAX_PX = 40'000'000;
inline constexpr const char* TRANSPARENT_DESIGN = "It is completely transparent — there is nothing to print";

// Each optional field is absent from the record when it is none.
struct DesignFacts {
  std::optional<FileStamp> listed;  // as the folder listing gave it; with it the record carries v, size and modified
  std::optional<double> dpiSet;
  std::optional<bool> filler;
  std::optional<bool> shopFiller;
  bool headerRead = false;  // w, h, dpi, depth and profile are known
  uint32_t w = 0;
  uint32_t h = 0;
  std::optional<double> dpi;  // written as null when none (once the header is read)
  int depth = 0;
  ProfileSummary profile;
  std::optional<std::optional<PixelBox>> trim;  // absent, or a box or null
  std::optional<bool> halo;
  std::optional<double> softPct;
  bool exact = false;
  std::optional<double> tscale;
  bool noThumb = false;
  std::optional<std::string> error;
};

struct Inspection {
  DesignFacts facts;
  std::optional<Thumbnail> thumb;
};

// The facts of a design from its file bytes; `name` is the file name the
// decoder's messages carry. A file that is not a PNG gets only `error` (the
// header reader's text). With `wantThumb` the thumbnail is made too: its box
// becomes `trim` when there is no exact one, and the facts get `tscale` (or
// `noThumb` when none could be made). Without it the facts have neither and
// `trim` only when it is exact. Never fails: failures are the facts' `error`.
Inspection inspectDesign(std::span<const uint8_t> bytes, std::string_view name, bool wantThumb);

// The same, reading the file from `source` (a FileSource: file_read.h) a piece
// at a time, so the file is never held whole; its head is read twice. A read
// failure is the facts' `error`, in the source's words.
Inspection inspectDesign(ByteSource& source, std::string_view name, bool wantThumb);

// What a caller does when the thumbnail it was given could not be stored.
void thumbNotStored(DesignFacts& facts);

}  // namespace korvu
