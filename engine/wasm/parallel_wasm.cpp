// parallel.h in the WebAssembly build: one thread, so every loop runs whole
// on the calling thread.
#include "parallel.h"

namespace korvu {

unsigned parallelThreads() { return 1; }

void parallelFor(size_t n, const std::function<void(size_t, size_t)>& body, unsigned) {
  if (n > 0) body(0, n);
}

}  // namespace korvu
