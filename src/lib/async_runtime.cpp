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

class WorkerPool {
 public:
  WorkerPool() {
    unsigned count = std::max(4u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      std::thread(&WorkerPool::work, this).detach();
    }
  }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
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
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

std::once_flag created;
WorkerPool* pool = nullptr;

class OrderedQueue {
 public:
  OrderedQueue() { std::thread(&OrderedQueue::work, this).detach(); }

  void push(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      ++unfinished_;
    }
    ready_.notify_all();
  }

  bool wait(std::chrono::milliseconds limit) {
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

std::once_flag ordered_created;
std::atomic<OrderedQueue*> ordered{nullptr};

}  // namespace

void spawn_detached(std::function<void()> task) {
  std::call_once(created, [] {
    try {
      pool = new WorkerPool();  // leaked on purpose, see the header
    } catch (const std::exception& e) {
      std::fprintf(stderr, "creating the async run time failed: %s\n", e.what());
      std::abort();
    }
  });
  pool->push(std::move(task));
}

void run_in_order(std::function<void()> task) {
  std::call_once(ordered_created, [] {
    try {
      ordered = new OrderedQueue();  // leaked on purpose, as the pool
    } catch (const std::exception& e) {
      std::fprintf(stderr, "creating the ordered worker failed: %s\n", e.what());
      std::abort();
    }
  });
  ordered.load()->push(std::move(task));
}

bool wait_for_ordered(std::chrono::milliseconds limit) {
  OrderedQueue* queue = ordered.load();
  return queue == nullptr || queue->wait(limit);
}

bool async_runtime_started() { return pool != nullptr; }

}  // namespace inkforge
