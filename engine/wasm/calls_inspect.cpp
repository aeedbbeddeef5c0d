// inspect(bytes, name): a design's facts from its file bytes, computed by the
// same code as the host's inspect_design, without the thumbnail (the page
// draws that itself): {w, h, dpi, depth, profile, trim?, halo?, softPct?,
// exact?, error?}.
#include "abi.h"
#include "design_facts.h"
#include "design_facts_json.h"

namespace korvu::wasm {
namespace {

Result<Json> inspect(Call& c) {
  const Inspection r = inspectDesign(c.bytes(c.arg(0)), str(c.arg(1)), false);
  // The module's copy of the file goes now rather than when the call ends.
  c.release(c.arg(0));
  return Json(designFactsJson(r.facts));
}

constexpr Entry kCalls[] = {{"inspect", inspect}};

}  // namespace

std::span<const Entry> inspectCalls() { return kCalls; }

}  // namespace korvu::wasm
