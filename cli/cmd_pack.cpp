// korvu-cli pack: the strip packer alone. One JSON object on standard input,
// {"sizes": [[w, h], ...], "width", "gap", "turn"}; prints the pack result,
// or null when some size fits the strip in no allowed orientation.
#include <iostream>

#include "commands.h"
#include "layout_json.h"

namespace korvu::cli {

int pack(Args) {
  const auto args = readStdinObject("pack");
  if (!args) return 2;
  std::cout << packJson(*args).dump() << '\n';
  return 0;
}

}  // namespace korvu::cli
