// The engine's zlib operation as published to the interface: one direction,
// one format, whole byte arrays.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "result.h"

namespace korvu {

// Direction "in" inflates, any other deflates. The only format is "deflate",
// a zlib stream (RFC 1950). Fails when the input is not a complete, valid
// stream, or for any other format.
Result<std::vector<uint8_t>> gangStream_(std::string_view direction, std::string_view format,
                                         std::span<const uint8_t> bytes);

}  // namespace korvu
