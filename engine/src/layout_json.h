// JSON forms of the layout, filler, profile and film records, and each
// operation as JSON in → JSON out. The command-line tool and the WebAssembly
// export layer both go through these, so the interface sees one shape.
// Nothing here throws: malformed fields read as their defaults (a field that
// is absent or of the wrong type counts as absent), so the WebAssembly build
// can run without exceptions.
//
// Argument objects (every field optional unless said):
//   pack            {sizes: [[w, h] | {w, h}], width, gap, turn}
//   arrange         {pieces: [{w, h, customer}], width, gap, mode, limit,
//                    fillers: [{id, w, h, customer, shop}], fillerTurn, fillerMax}
//   layout          {pieces, width, gap, mode}
//   layoutRows      {pieces, width, gap, sort (default true)}
//   fillGaps        {free: [free rect], fillers, turn, maxY, gap, options: {max, width}}
//   freeAround      {width, height, placed: [{x, y, w, h}], gap}
//   fillerBandHint  {mode, fillOn, fillers: [{customer, shop}], customers: [text]}
//   profile         {color, icc: [bytes] | null, srgb}
//   profileProblems [{name, profile | null}]  (or {designs: [...]})
//   dpiProblem      {name, dpi, width, min}
//   mixProblem      {name, dpi, sheetDpi}
//   filmStats       {widthIn, packedIn, paddedIn, mainSqIn, fillerSqIn, rate}
//   savingsCaption  {count, area}
// Answers: pack result or null; list of arranged sheets or null; layout or
// null; list of filler spots; list of free rects; text; profile summary;
// list of texts; film statistics.
#pragma once

#include <span>

#include <nlohmann/json.hpp>

#include "checks.h"
#include "film_stats.h"
#include "layout_types.h"
#include "packer.h"
#include "profile.h"

namespace korvu {

using json = nlohmann::json;

void to_json(json& j, const PackResult& r);
void to_json(json& j, const Placement& p);
void to_json(json& j, const Band& b);
void to_json(json& j, const Box& b);
void to_json(json& j, const FreeRect& r);
void to_json(json& j, const Region& r);
void to_json(json& j, const Layout& l);
void to_json(json& j, const FillerSpot& s);
void to_json(json& j, const ArrangedSheet& s);
void to_json(json& j, const ProfileSummary& p);
void to_json(json& j, const FilmStats& s);

// Readers that never throw.
Piece pieceFromJson(const json& j);
FillerSize fillerFromJson(const json& j);
FreeRect freeRectFromJson(const json& j);
Placement placementFromJson(const json& j);
std::optional<ProfileSummary> profileFromJson(const json& j);
FilmStatsInput filmStatsInputFromJson(const json& j);

json packJson(const json& args);
json arrangeJson(const json& args);
// The arrangement arrangeJson answers with, before it becomes JSON.
std::optional<std::vector<ArrangedSheet>> arrangeFromJson(const json& args);
// The same for pieces read already; "pieces" in `args` is not looked at.
std::optional<std::vector<ArrangedSheet>> arrangePieces(std::span<const Piece> pieces, const json& args);
json layoutJson(const json& args);
json layoutRowsJson(const json& args);
json fillGapsJson(const json& args);
json freeAroundJson(const json& args);
json fillerBandHintJson(const json& args);
json profileJson(const json& args);
json profileProblemsJson(const json& args);
json dpiProblemJson(const json& args);
json mixProblemJson(const json& args);
json filmStatsJson(const json& args);
json savingsCaptionJson(const json& args);

}  // namespace korvu
