// korvu-cli arrange: lays pieces out over sheets in a layout mode, with gap
// fillers. One JSON object on standard input, {"pieces": [{"w", "h",
// "customer"}], "width", "gap", "mode", "limit", "fillers": [{"id", "w", "h",
// "customer", "shop"}], "fillerTurn", "fillerMax"}; prints the arranged
// sheets, or null when a piece is too wide for the sheet.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.h"
#include "layout_json.h"

namespace korvu::cli {

int arrange(Args) {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const json args = json::parse(input, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    std::fputs("korvu-cli arrange: standard input is not a JSON object\n", stderr);
    return 2;
  }
  std::cout << arrangeJson(args).dump() << '\n';
  return 0;
}

}  // namespace korvu::cli
