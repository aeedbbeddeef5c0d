/*
 * The format is checked before the direction, so an unknown format fails either way, while a
 * misspelled direction compresses its input.
 */
#include "stream.h"

#include <string>

#include "codec.h"

namespace korvu {

Result<std::vector<uint8_t>> gangStream_(std::string_view direction, std::string_view format,
                                         std::span<const uint8_t> bytes) {
  if (format != "deflate") return fail("unsupported stream format: " + std::string(format));
  if (direction == "in") return codec::inflateZlib(bytes);
  return codec::deflateZlib(bytes);
}

}  // namespace korvu
