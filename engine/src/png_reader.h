// The PNG reader: any standard PNG (every colour type and bit depth, Adam7 or
// not) to a decoded image of straight-alpha RGBA at 8 or 16 bits. Chunk CRCs
// are not checked. Bytes in, image out: the result refers to nothing in the
// input, and on failure nothing partial is returned. The file is read front to
// back a piece at a time, so a file on disk is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "byte_source.h"
#include "image.h"
#include "result.h"

namespace korvu {

// The largest iCCP chunk (compressed profile and its name) a decoded image
// keeps. Real profiles are at most a few MB before compression.
inline constexpr size_t GANG_ICC_KEEP_MAX_ = size_t{16} << 20;

// Decodes a whole PNG file. Fails with "<name>: <reason>", the reason being one
// of "not a PNG file", "no image header", "unsupported PNG type", "palette
// missing", "image data is cut short", "bad filter", or
// "image header is too short", "no image data", "image data is not a valid
// zlib stream", "colour profile is too large" (an iCCP chunk over
// GANG_ICC_KEEP_MAX_ in a colour image), or GANG_TOO_LARGE_ (the image does
// not fit in memory: never reported as damaged data). Image data past the
// last row is neither inflated nor checked, so work and memory follow the
// image's size, not the stream's. Colour type / bit depth pairs the PNG standard forbids are
// refused as "unsupported PNG type".
Result<Image> gangDecode_(std::span<const uint8_t> bytes, std::string_view name);

// The same, reading the file from `source` (say, a FileSource: file_read.h)
// a piece at a time. A file that breaks the PNG standard's chunk order may be
// read twice (the source is rewound). When reading fails the failure is the
// source's own text ("Can't read <path>: <reason>"), without the name.
Result<Image> gangDecodeSource_(ByteSource& source, std::string_view name);

}  // namespace korvu
