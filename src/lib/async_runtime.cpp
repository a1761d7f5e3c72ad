#include "async_runtime.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace inkforge {
namespace {

// Tasks taken first come first served by a fixed number of detached threads; with one thread
// they run one at a time, in order.
class TaskQueue {
 public:
  explicit TaskQueue(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i) std::thread(&TaskQueue::work, this).detach();
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      ++unfinished_;
    }
    ready_.notify_all();
  }

  // Until every task pushed so far has finished, or `limit` has passed.
  bool wait_idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return ready_.wait_for(lock, limit, [&] { return unfinished_ == 0; });
  }

 private:
  [[noreturn]] void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
      task = nullptr;  // what the task holds goes with it, before it counts as finished
      {
        std::lock_guard lock(mutex_);
        --unfinished_;
      }
      ready_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::size_t unfinished_ = 0;
};

// Created by the first task given to it and leaked on purpose (see the header).
class LazyQueue {
 public:
  LazyQueue(const char* what, unsigned threads) : what_(what), threads_(threads) {}

  void push(std::function<void()> task) {
    std::call_once(created_, [this] {
      try {
        queue_ = new TaskQueue(threads_);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "creating the %s failed: %s\n", what_, e.what());
        std::abort();
      }
    });
    queue_.load()->push(std::move(task));
  }

  TaskQueue* get() const { return queue_.load(); }

 private:
  const char* what_;
  unsigned threads_;
  std::once_flag created_;
  std::atomic<TaskQueue*> queue_{nullptr};
};

LazyQueue pool("async run time", std::max(4u, std::thread::hardware_concurrency()));
LazyQueue ordered("ordered worker", 1);

}  // namespace

void spawn_detached(std::function<void()> task) { pool.push(std::move(task)); }

void run_in_order(std::function<void()> task) { ordered.push(std::move(task)); }

bool wait_for_ordered(std::chrono::milliseconds limit) {
  TaskQueue* queue = ordered.get();
  return queue == nullptr || queue->wait_idle(limit);
}

bool async_runtime_started() { return pool.get() != nullptr; }

}  // namespace inkforge
