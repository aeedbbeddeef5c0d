// A fixed set of worker threads taking tasks from one queue in the order they
// were posted, as many at once as there are threads. The bridge runs the engine
// commands here (design inspection), apart from the serial disk queue, so a
// folder of designs being inspected never holds up a save.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korvu {

class WorkerPool {
 public:
  // `threads` 0 means one per hardware thread; never fewer than 2, so one long
  // task cannot hold up the next.
  explicit WorkerPool(unsigned threads = 0);
  // Runs what was already posted, then stops the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);
  unsigned threads() const { return unsigned(threads_.size()); }

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace korvu
