/*
 * Runs posted tasks on a fixed set of threads that share one queue, guarded by `mutex_`; the
 * destructor sets `stopping_`, wakes the threads and joins them.
 */
#include "worker_pool.h"

#include <algorithm>

namespace korvu {

WorkerPool::WorkerPool(unsigned threads) {
  const unsigned n = std::max(2u, threads ? threads : std::thread::hardware_concurrency());
  threads_.reserve(n);
  for (unsigned i = 0; i < n; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Empty after the wait means stopping, so a thread leaves only once the queue is drained.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace korvu
