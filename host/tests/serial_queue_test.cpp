// The disk worker: tasks run one at a time, in the order they were posted, and
// tasks already posted still run when the queue is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "serial_queue.h"

namespace korvu {
namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrderAndDrainsOnDestruction) {
  std::vector<int> order;
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  {
    SerialQueue queue;
    for (int i = 0; i < 50; ++i) {
      queue.post([&, i] {
        if (running.fetch_add(1) != 0) ++overlaps;
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        order.push_back(i);
        running.fetch_sub(1);
      });
    }
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(overlaps, 0);
}

}  // namespace
}  // namespace korvu
