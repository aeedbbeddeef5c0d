// The C ABI that ui/src/engine/api.ts calls besides korvu_call (abi.cpp).
// Byte arrays cross as pointer + length in the module's memory; the page
// allocates with korvu_alloc and frees with korvu_free.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "crc.h"

#define KORVU_EXPORT(name) extern "C" __attribute__((export_name(#name)))

KORVU_EXPORT(korvu_alloc) void* korvu_alloc(uint32_t size) { return std::malloc(size ? size : 1); }

KORVU_EXPORT(korvu_free) void korvu_free(void* p) { std::free(p); }

KORVU_EXPORT(korvu_crc) uint32_t korvu_crc(const uint8_t* data, uint32_t len) {
  return korvu::gangCrc_({std::span<const uint8_t>(data, len)});
}
