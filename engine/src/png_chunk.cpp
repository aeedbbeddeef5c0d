/*
 * Builds a chunk's head and CRC; the CRC runs over the type, then carries on over the data, so the
 * two are never joined.
 */
#include "png_chunk.h"

#include "crc.h"

namespace korvu {

PngChunk gangChunk_(std::string_view type, std::span<const uint8_t> data) {
  PngChunk c;
  c.data = data;
  gangPutU32_(c.head.data(), uint32_t(data.size()));
  for (size_t i = 0; i < 4; ++i) c.head[4 + i] = i < type.size() ? uint8_t(type[i]) : uint8_t(' ');
  uint32_t crc = gangCrcUpdate_(0, std::span<const uint8_t>(c.head.data() + 4, 4));
  crc = gangCrcUpdate_(crc, data);
  gangPutU32_(c.crc.data(), crc);
  return c;
}

}  // namespace korvu
