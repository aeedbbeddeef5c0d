// PNG chunks as the sheet writer emits them: length and type, the data left
// where it lies, and the CRC-32 over type and data. The data is never copied,
// so an IDAT of several megabytes is sealed without joining it to its header.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvu {

struct PngChunk {
  std::array<uint8_t, 8> head{};  // data length (big-endian u32) and the 4 type bytes
  std::span<const uint8_t> data;  // borrowed from the caller: keep it alive
  std::array<uint8_t, 4> crc{};   // CRC-32 of type then data, big-endian
};

// The largest data a chunk may carry (the PNG limit, 2^31 - 1 bytes).
inline constexpr uint64_t GANG_CHUNK_MAX_ = 0x7fffffffu;

// `type` must be four ASCII letters and `data` at most GANG_CHUNK_MAX_ bytes.
PngChunk gangChunk_(std::string_view type, std::span<const uint8_t> data);

inline void gangPutU32_(uint8_t* out, uint32_t v) {
  out[0] = uint8_t(v >> 24);
  out[1] = uint8_t(v >> 16);
  out[2] = uint8_t(v >> 8);
  out[3] = uint8_t(v);
}

}  // namespace korvu
