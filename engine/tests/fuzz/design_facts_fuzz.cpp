// libFuzzer target for a design's facts: any bytes give a record (the header
// reader and the full inspection never crash or read out of bounds), and a
// thumbnail is never larger than its limit nor its box outside the design.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "design_facts.h"
#include "design_facts_json.h"
#include "png_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto header = korvu::pngHeader(bytes);
  // Keep each input quick: the thumbnail needs a whole decode.
  const bool small = header && uint64_t(header->w) * header->h <= (1u << 16);
  const korvu::Inspection r = korvu::inspectDesign(bytes, "f", small);
  korvu::designFactsJson(r.facts).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  if (header.ok() != r.facts.headerRead) std::abort();
  if (r.thumb) {
    if (r.thumb->w > korvu::THUMB_MAX || r.thumb->h > korvu::THUMB_MAX) std::abort();
    if (const auto& box = r.thumb->trim; box && (box->x + box->w > header->w || box->y + box->h > header->h))
      std::abort();
  }
  return 0;
}
