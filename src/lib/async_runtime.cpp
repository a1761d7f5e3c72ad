#include "async_runtime.hpp"

#include <algorithm>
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

bool async_runtime_started() { return pool != nullptr; }

}  // namespace inkforge
