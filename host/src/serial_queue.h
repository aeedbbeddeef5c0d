// One worker thread running tasks one at a time, in the order they were posted.
// The bridge runs every disk command here, so commands never overlap and the
// window's main loop never waits on the disk (nor on a retry pause).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvu {

class SerialQueue {
 public:
  SerialQueue();
  // Runs what was already posted, then stops the thread.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace korvu
