// Large byte buffers (image data, pixels) allocated so that running out of
// memory is a value, never an abort or an exception that crosses the engine's
// boundary, and backed by large pages where the system offers them: on these
// machines a page fault per 4 KiB of a 100 MB buffer costs more than filling it.
// Each build links its own implementation (engine/native, engine/wasm).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvu {

// Marks the whole huge pages inside [p, p + n) for large-page backing, before
// they are first touched. Only a hint; a no-op where there is no such thing.
void gangAdviseHugePages_(void* p, size_t n);

// `n` zero bytes, or none when the memory cannot be had.
std::optional<std::vector<uint8_t>> gangBigBytes_(size_t n);

}  // namespace korvu
