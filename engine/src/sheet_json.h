// The JSON form of a written sheet's pieces, as korvu-cli prints them and the
// interface receives them from engine.wasm: one shape in both places.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "sheet_writer.h"

namespace korvu {

nlohmann::json writtenPiecesJson(const std::vector<WrittenPiece>& pieces);

}  // namespace korvu
