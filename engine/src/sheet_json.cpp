/*
 * Turns piece records into a JSON array, one object each, in the given order.
 */
#include "sheet_json.h"

namespace korvu {

nlohmann::json writtenPiecesJson(const std::vector<WrittenPiece>& pieces) {
  // Made an array up front, so no pieces gives [] rather than null.
  nlohmann::json out = nlohmann::json::array();
  for (const WrittenPiece& p : pieces)
    out.push_back({{"itemNumber", p.itemNumber},
                   {"x", p.x},
                   {"y", p.y},
                   {"w", p.w},
                   {"h", p.h},
                   {"turned", p.turned},
                   {"filler", p.filler}});
  return out;
}

}  // namespace korvu
