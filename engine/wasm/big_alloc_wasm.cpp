// Large buffers in engine.wasm, built without exceptions: a vector that cannot
// get its memory would abort the module, so malloc is asked first. What it
// hands back and takes again stays with the module's allocator, so the vector
// then finds the memory at once.
#include <cstdlib>

#include "big_alloc.h"

namespace korvu {

void gangAdviseHugePages_(void*, size_t) {}

std::optional<std::vector<uint8_t>> gangBigBytes_(size_t n) {
  void* probe = std::malloc(n ? n : 1);
  if (probe == nullptr) return std::nullopt;
  std::free(probe);
  return std::vector<uint8_t>(n);
}

}  // namespace korvu
