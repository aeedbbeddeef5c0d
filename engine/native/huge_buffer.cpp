// Line batches in mappings of their own, aligned to 2 MiB so the kernel can
// back them with transparent huge pages (where it is set to honour advice).
#include <sys/mman.h>

#include <cstdint>

#include "sheet_sink.h"

namespace korvu {

namespace {

constexpr size_t kHuge = size_t(2) << 20;

size_t wholePages(size_t bytes) { return (bytes + kHuge - 1) / kHuge * kHuge; }

}  // namespace

void* mapHugeBuffer(size_t bytes) {
  const size_t whole = wholePages(bytes);
  // Map one huge page more than needed, then give back the unaligned ends.
  void* raw = ::mmap(nullptr, whole + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + whole + kHuge;
  if (end > aligned + whole) ::munmap(reinterpret_cast<void*>(aligned + whole), end - (aligned + whole));
#if defined(MADV_HUGEPAGE)
  ::madvise(reinterpret_cast<void*>(aligned), whole, MADV_HUGEPAGE);  // advice only
#endif
  return reinterpret_cast<void*>(aligned);
}

void unmapHugeBuffer(void* p, size_t bytes) { ::munmap(p, wholePages(bytes)); }

}  // namespace korvu
