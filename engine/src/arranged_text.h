// Arranged sheets written straight to the compact JSON text the page reads,
// the same text, byte for byte, as dumping their JSON tree (to_json in
// layout_json.h) without indent and with bad UTF-8 replaced. A plan draw
// arranges the sheet in four modes, and building a tree of keyed objects for
// every placement only to flatten it again cost about as much as arranging.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layout_types.h"

namespace korvu {

// "null" when there is no arrangement.
std::string gangArrangedText_(const std::optional<std::vector<ArrangedSheet>>& sheets);

}  // namespace korvu
