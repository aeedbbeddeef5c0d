// Native large buffers: the allocation failure is caught here, and a buffer
// large enough to hold whole huge pages is marked for them before its pages are
// first touched (the zero fill), so it takes one fault per 2 MiB, not per 4 KiB.
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <stdexcept>

#include "big_alloc.h"

namespace korvu {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void gangAdviseHugePages_(void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  if (n < 2 * kHugePage) return;
  // Out to the huge pages the buffer's ends fall in: the allocator hands out
  // large blocks on 4 KiB boundaries, and the ragged ends alone would take
  // over a thousand small faults. Those two pages may also hold a neighbour's
  // memory; the advice changes only how pages are backed, never their bytes.
  const auto start = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kHugePage - 1);
  const auto end = (reinterpret_cast<uintptr_t>(p) + n + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  // Only a hint: where it is refused (say, an end outside any mapping) the
  // inner pages are advised alone, and the buffer works the same either way.
  if (::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0) {
    const auto in0 = (reinterpret_cast<uintptr_t>(p) + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    const auto in1 = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t(kHugePage - 1);
    if (in1 > in0) ::madvise(reinterpret_cast<void*>(in0), in1 - in0, MADV_HUGEPAGE);
  }
#else
  (void)p, (void)n;
#endif
}

std::optional<std::vector<uint8_t>> gangBigBytes_(size_t n) {
  try {
    std::vector<uint8_t> v;
    v.reserve(n);  // the storage, its pages not yet touched
    gangAdviseHugePages_(v.data(), n);
    v.resize(n);
    return v;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace korvu
