// The PNG reader: any standard PNG (every colour type and bit depth, Adam7 or
// not) to a decoded image of straight-alpha RGBA at 8 or 16 bits. Chunk CRCs
// are not checked. Bytes in, image out: the result refers to nothing in the
// input, and on failure nothing partial is returned.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "image.h"
#include "result.h"

namespace korvu {

// Decodes a whole PNG file. Fails with "<name>: <reason>", the reason being one
// of "not a PNG file", "no image header", "unsupported PNG type", "palette
// missing", "image data is cut short", "bad filter", or
// "image header is too short", "image data is not a valid zlib stream",
// GANG_TOO_LARGE_. Colour type / bit depth pairs the PNG standard forbids are
// refused as "unsupported PNG type".
Result<Image> gangDecode_(std::span<const uint8_t> bytes, std::string_view name);

}  // namespace korvu
