#include "abi.h"

namespace korvu::wasm {
std::span<const Entry> buildCalls() { return {}; }
}  // namespace korvu::wasm
