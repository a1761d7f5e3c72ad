#include "async_runtime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace inkforge {
namespace {

using std::chrono::milliseconds;

// A request given later never overtakes one given earlier, and the caller is not held up by
// a task that waits.
TEST(OrderedTasksTest, RunOneAtATimeInTheOrderGiven) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<int> seen;
  std::atomic<int> running{0}, most{0};
  run_in_order([released] { released.wait(); });
  for (int i = 0; i < 200; ++i) {
    run_in_order([&, i] {
      int now = ++running;
      most = std::max(most.load(), now);
      {
        std::lock_guard lock(mutex);
        seen.push_back(i);
      }
      --running;
    });
  }
  EXPECT_FALSE(wait_for_ordered(milliseconds(50)));  // the first task still waits
  EXPECT_TRUE(seen.empty());
  release.set_value();
  ASSERT_TRUE(wait_for_ordered(milliseconds(5000)));
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(most.load(), 1);
}

TEST(OrderedTasksTest, WaitingWithNothingLeftReturnsAtOnce) {
  run_in_order([] {});
  EXPECT_TRUE(wait_for_ordered(milliseconds(5000)));
  EXPECT_TRUE(wait_for_ordered(milliseconds(0)));
}

}  // namespace
}  // namespace inkforge
