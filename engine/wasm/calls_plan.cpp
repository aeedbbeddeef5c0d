// Planning operations: pack, arrange, layout, layoutRows, fillGaps,
// freeAround, fillerBandHint. The page passes positional arguments; the
// engine's own JSON forms (layout_json.h) read the named argument object
// built here and write the answer.
#include "abi.h"
#include "layout_json.h"

namespace korvu::wasm {
namespace {

Result<Json> pack(Call& c) { return packJson(named(c, {"sizes", "width", "gap", "turn"})); }

Result<Json> arrange(Call& c) {
  return arrangeJson(named(c, {"pieces", "width", "gap", "mode", "limit", "fillers", "fillerTurn", "fillerMax"}));
}

Result<Json> layout(Call& c) { return layoutJson(named(c, {"pieces", "width", "gap", "mode"})); }

Result<Json> layoutRows(Call& c) { return layoutRowsJson(named(c, {"pieces", "width", "gap", "sort"})); }

Result<Json> fillGaps(Call& c) {
  return fillGapsJson(named(c, {"free", "fillers", "turn", "maxY", "gap", "options"}));
}

Result<Json> freeAround(Call& c) { return freeAroundJson(named(c, {"width", "height", "placed", "gap"})); }

Result<Json> fillerBandHint(Call& c) {
  return fillerBandHintJson(named(c, {"mode", "fillOn", "fillers", "customers"}));
}

constexpr Entry kCalls[] = {
    {"pack", pack},         {"arrange", arrange},       {"layout", layout},
    {"layoutRows", layoutRows}, {"fillGaps", fillGaps}, {"freeAround", freeAround},
    {"fillerBandHint", fillerBandHint},
};

}  // namespace

std::span<const Entry> planCalls() { return kCalls; }

}  // namespace korvu::wasm
