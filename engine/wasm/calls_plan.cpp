// Planning operations: pack, arrange, layout, layoutRows, fillGaps,
// freeAround, fillerBandHint. The page passes positional arguments; the
// engine's own JSON forms (layout_json.h) read the named argument object
// built here and write the answer.
//
// These run on the page's thread while the operator works, so they take at
// most PLAN_MAX_PIECES pieces: measured with engine.wasm under Node on an
// 8-core machine, a four-mode plan (arrange once per mode) of 500 copies of
// twelve shop-sized designs split over 60 in sheets takes about 40 ms, 600
// about 53 ms and 2000 about 300 ms; without a length limit, or with small
// labels, 1000 copies take about 40 ms. The cap sits at the largest sheet a
// shop plausibly lays out (a roll of small logos), where a draw still takes
// well under a second: a sheet that cannot be planned cannot be made, so a
// lower cap would refuse real orders. The sheet build, in the Worker or
// natively, lays out larger jobs.
#include <cstring>
#include <string>

#include "abi.h"
#include "arranged_text.h"
#include "layout_json.h"

namespace korvu::wasm {
namespace {

constexpr size_t PLAN_MAX_PIECES = 2000;

// None when the list is within the cap (or not a list: the reader then
// takes it as empty); else the text for the operator.
std::optional<Failure> tooMany(size_t count);

std::optional<Failure> tooMany(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  return tooMany(list.size());
}

Result<Json> pack(Call& c) {
  if (auto no = tooMany(c.arg(0))) return *no;
  return packJson(named(c, {"sizes", "width", "gap", "turn"}));
}

// The pieces of an arrangement in their packed form (ui/src/engine/
// packed-pieces.ts): {"packed": bytes of (w, h, customer number) as 32-bit
// integers, "customers": names}; none when the argument is a plain list.
std::optional<std::vector<Piece>> packedPieces(const Call& c, const Json& arg) {
  if (!arg.is_object() || !arg.contains("packed")) return std::nullopt;
  const std::span<const uint8_t> bytes = c.bytes(arg["packed"]);
  std::vector<std::string> names;
  if (auto it = arg.find("customers"); it != arg.end() && it->is_array())
    for (const Json& n : *it) names.push_back(str(n));
  std::vector<Piece> pieces;
  pieces.reserve(bytes.size() / 12);
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    int32_t word[3];
    std::memcpy(word, bytes.data() + at, sizeof word);
    const size_t name = size_t(uint32_t(word[2]));
    pieces.push_back({word[0], word[1], name < names.size() ? names[name] : std::string()});
  }
  return pieces;
}

std::optional<Failure> tooMany(size_t count) {
  if (count <= PLAN_MAX_PIECES) return std::nullopt;
  return Failure{"A plan of " + std::to_string(count) + " copies is more than the " + std::to_string(PLAN_MAX_PIECES) +
                 " that can be laid out while you work."};
}

Result<Json> arrange(Call& c) {
  if (auto pieces = packedPieces(c, c.arg(0))) {
    if (auto no = tooMany(pieces->size())) return *no;
    const Json args = takeNamed(c, {"", "width", "gap", "mode", "limit", "fillers", "fillerTurn", "fillerMax"});
    c.written = gangArrangedText_(arrangePieces(*pieces, args));
    return Json();
  }
  if (auto no = tooMany(c.arg(0))) return *no;
  const Json args = takeNamed(c, {"pieces", "width", "gap", "mode", "limit", "fillers", "fillerTurn", "fillerMax"});
  c.written = gangArrangedText_(arrangeFromJson(args));
  return Json();
}

Result<Json> layout(Call& c) {
  if (auto no = tooMany(c.arg(0))) return *no;
  return layoutJson(named(c, {"pieces", "width", "gap", "mode"}));
}

Result<Json> layoutRows(Call& c) {
  if (auto no = tooMany(c.arg(0))) return *no;
  return layoutRowsJson(named(c, {"pieces", "width", "gap", "sort"}));
}

Result<Json> fillGaps(Call& c) { return fillGapsJson(named(c, {"free", "fillers", "turn", "maxY", "gap", "options"})); }

Result<Json> freeAround(Call& c) { return freeAroundJson(named(c, {"width", "height", "placed", "gap"})); }

Result<Json> fillerBandHint(Call& c) {
  return fillerBandHintJson(named(c, {"mode", "fillOn", "fillers", "customers"}));
}

constexpr Entry kCalls[] = {
    {"pack", pack},
    {"arrange", arrange},
    {"layout", layout},
    {"layoutRows", layoutRows},
    {"fillGaps", fillGaps},
    {"freeAround", freeAround},
    {"fillerBandHint", fillerBandHint},
};

}  // namespace

std::span<const Entry> planCalls() { return kCalls; }

}  // namespace korvu::wasm
