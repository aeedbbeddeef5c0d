// Loops split over threads. The native build runs the pieces on std::threads;
// the WebAssembly build runs them one after another on the calling thread.
// Callers must make every piece write only its own part of the output, so the
// result never depends on how the range was split.
#pragma once

#include <cstddef>
#include <functional>

namespace korvu {

// Calls body(begin, end) over contiguous pieces that together cover [0, n),
// and returns when every piece is done. `threads` 0 means one per hardware
// thread; 1 runs everything on the calling thread.
void parallelFor(size_t n, const std::function<void(size_t begin, size_t end)>& body, unsigned threads = 0);

// How many threads `threads` 0 stands for on this build (1 on WebAssembly).
unsigned parallelThreads();

}  // namespace korvu
