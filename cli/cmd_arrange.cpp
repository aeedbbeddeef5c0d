// korvu-cli arrange: lays pieces out over sheets in a layout mode, with gap
// fillers. One JSON object on standard input, {"pieces": [{"w", "h",
// "customer"}], "width", "gap", "mode", "limit", "fillers": [{"id", "w", "h",
// "customer", "shop"}], "fillerTurn", "fillerMax"}; prints the arranged
// sheets, or null when a piece is too wide for the sheet.
#include <iostream>

#include "commands.h"
#include "layout_json.h"

namespace korvu::cli {

int arrange(Args) {
  const auto args = readStdinObject("arrange");
  if (!args) return 2;
  std::cout << arrangeJson(*args).dump() << '\n';
  return 0;
}

}  // namespace korvu::cli
