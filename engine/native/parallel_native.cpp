// parallelFor on std::threads: the range is cut into one contiguous piece per
// thread; the calling thread takes the first piece itself.
#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "parallel.h"

namespace korvu {

unsigned parallelThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void parallelFor(size_t n, const std::function<void(size_t, size_t)>& body, unsigned threads) {
  if (n == 0) return;
  const size_t t = std::min<size_t>(n, threads == 0 ? parallelThreads() : threads);
  if (t <= 1) {
    body(0, n);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(t - 1);
  size_t spawned = 1;  // pieces handed out; piece 0 is run here
  for (size_t i = 1; i < t; ++i) {
    const size_t b = n * i / t;
    const size_t e = n * (i + 1) / t;
    try {
      pool.emplace_back(body, b, e);
      spawned = i + 1;
    } catch (const std::system_error&) {
      break;  // no more threads: the caller does the rest
    }
  }
  // Piece 0, plus every piece no thread could be started for.
  body(0, n / t);
  if (spawned < t) body(n * spawned / t, n);
  for (auto& th : pool) th.join();
}

}  // namespace korvu
