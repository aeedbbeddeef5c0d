// Reading a write_bytes request: the target from the percent-encoded "path"
// header, new-only from the presence of "new-only", the bytes from the raw body
// (or, as the bridge's fallback transport, from a JSON array of byte values).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace korvu {

inline constexpr size_t kJsonBytesMax = 8388608;

// "%" + two hex digits becomes that byte; anything else, including a "%" not
// followed by two hex digits, stays as it is. The bytes are then read as UTF-8
// with invalid sequences replaced by U+FFFD.
std::string percentDecode(std::string_view text);

// The target path from the raw "path" header value (absent: nothing).
Result<std::string> writeTarget(const std::optional<std::string>& header);

// The bytes of a JSON-array body.
Result<std::string> bytesFromJsonArray(std::string_view body);

}  // namespace korvu
