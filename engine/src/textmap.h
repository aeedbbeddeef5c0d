// Unicode text mapping for printed labels. Each build links its own
// implementation: ICU natively (engine/native), the browser's String methods in
// WebAssembly (engine/wasm). Both take and return UTF-8 and keep no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvu {

// Canonical decomposition (NFD) of the text, or none when this build cannot
// decompose (the caller then keeps the text as it was).
std::optional<std::string> textDecompose(std::string_view utf8);

// The full Unicode upper-case mapping, independent of any locale (ß becomes SS).
std::string textUpper(std::string_view utf8);

}  // namespace korvu
