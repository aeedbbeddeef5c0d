// korvu-cli pack: the strip packer alone. One JSON object on standard input,
// {"sizes": [[w, h], ...], "width", "gap", "turn"}; prints the pack result,
// or null when some size fits the strip in no allowed orientation.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.h"
#include "layout_json.h"

namespace korvu::cli {

int pack(Args) {
  const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const json args = json::parse(input, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    std::fputs("korvu-cli pack: standard input is not a JSON object\n", stderr);
    return 2;
  }
  std::cout << packJson(args).dump() << '\n';
  return 0;
}

}  // namespace korvu::cli
