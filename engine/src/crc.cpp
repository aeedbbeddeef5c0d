/*
 * Computes CRC-32 one byte at a time through a 256-entry table built at compile time.
 */
#include "crc.h"

namespace korvu {
namespace {

constexpr CrcTable makeTable() {
  CrcTable table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr CrcTable kTable = makeTable();

}  // namespace

const CrcTable& gangCrcTable_() { return kTable; }

uint32_t gangCrcUpdate_(uint32_t crc, std::span<const uint8_t> bytes) {
  // Undoes the previous call's final inversion, so a running CRC carries on across buffers; a
  // start of 0 becomes the standard's initial value.
  uint32_t c = crc ^ 0xffffffffu;
  for (uint8_t b : bytes) c = kTable[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

uint32_t gangCrc_(std::initializer_list<std::span<const uint8_t>> parts) {
  uint32_t crc = 0;
  for (auto part : parts) crc = gangCrcUpdate_(crc, part);
  return crc;
}

}  // namespace korvu
