// The JSON form of a design's facts, the one writer for the host's
// inspect_design answer, korvu-cli inspect and engine.wasm's inspect.
//
// Fields in this order, each present only as said:
//   v, size, modified          when the record carries the listing (`listed`)
//   dpiSet, filler, shopFiller when set
//   w, h, dpi, depth, profile  when the header was read (dpi null when the file has none)
//   trim                       when found: {x, y, w, h} or null
//   halo, softPct              after a full decode that found art
//   exact                      after a full decode (true)
//   tscale                     when a thumbnail was made and stored
//   noThumb                    when it could not be (true)
//   error                      when the design cannot be used
#pragma once

#include <nlohmann/json.hpp>

#include "design_facts.h"

namespace korvu {

nlohmann::ordered_json designFactsJson(const DesignFacts& facts);

}  // namespace korvu
