// CRC-32 of the PNG standard: reflected polynomial 0xedb88320, initial value
// 0xffffffff, final exclusive-or 0xffffffff. Used to seal the chunks the sheet
// writer emits; the PNG reader does not verify chunk CRCs.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace korvu {

using CrcTable = std::array<uint32_t, 256>;

// The 256-entry table. It is computed at compile time, so it is built once and
// shared by every thread and every WebAssembly instance without any state.
const CrcTable& gangCrcTable_();

// Continues a running CRC (start from 0) over more bytes, so callers can seal a
// chunk whose type and data live in separate buffers without joining them.
uint32_t gangCrcUpdate_(uint32_t crc, std::span<const uint8_t> bytes);

// CRC-32 of the concatenation of the given byte arrays.
uint32_t gangCrc_(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace korvu
