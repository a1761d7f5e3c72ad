/*
 * Provides the test host's shared plumbing: a task queue drained by one thread, a hub that copies
 * each server-sent event frame to every subscribed client, a window that only counts calls, and a
 * platform that replays queued dialog answers and records opened URLs. HostApp ties them together,
 * and its emit lets an event reach the hub only when the services report that the page listens for
 * it. Each shared structure has its own mutex, and its condition variable wakes the thread waiting
 * in run or next.
 */
#include "host_app.hpp"

#include <unistd.h>

#include <chrono>

#include "app/tray.hpp"
#include "commands/ai/ai_commands.hpp"

namespace inkforge::testhost {

void MainQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Notified after the lock is released, so the woken thread does not block straight away on the
  // mutex.
  ready_.notify_one();
}

void MainQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // The predicate ignores spurious wake-ups; the wait returns only with a task present.
      ready_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task may post further tasks without deadlocking.
    task();
  }
}

std::shared_ptr<EventHub::Client> EventHub::subscribe() {
  auto client = std::make_shared<Client>();
  std::lock_guard lock(mutex_);
  clients_.push_back(client);
  return client;
}

void EventHub::unsubscribe(const std::shared_ptr<Client>& client) {
  std::lock_guard lock(mutex_);
  clients_.remove(client);
}

void EventHub::broadcast(const std::string& frame) {
  {
    std::lock_guard lock(mutex_);
    for (auto& client : clients_) client->pending.push_back(frame);
  }
  // notify_all because every client's next waits on this one condition variable.
  ready_.notify_all();
}

std::optional<std::string> EventHub::next(const std::shared_ptr<Client>& client, int timeout_ms) {
  std::unique_lock lock(mutex_);
  // After timeout_ms with nothing pending, the predicate is still false and the result is nullopt;
  // a frame already pending returns at once.
  if (!ready_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                       [&] { return !client->pending.empty(); })) {
    return std::nullopt;
  }
  std::string frame = std::move(client->pending.front());
  client->pending.pop_front();
  return frame;
}

std::size_t EventHub::client_count() {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

bool FakeWindow::show() {
  visible_ = true;
  ++shown_;
  return true;
}
bool FakeWindow::unminimize() {
  ++unminimized_;
  return true;
}
bool FakeWindow::set_focus() {
  ++focused_;
  return true;
}
bool FakeWindow::hide() {
  visible_ = false;
  ++hidden_;
  return true;
}

// Each counter is loaded on its own, so the object is not one atomic snapshot.
Json FakeWindow::state() const {
  return Json{{"visible", visible_.load()},
              {"shown", shown_.load()},
              {"hidden", hidden_.load()},
              {"focused", focused_.load()},
              {"unminimized", unminimized_.load()}};
}

// Members start in declaration order, so manifest_ is set before services_ reads its allow_list.
HostApp::HostApp(AppManifest manifest)
    : manifest_(std::move(manifest)),
      secrets_(make_secret_store()),
      note_watcher_([this](std::string_view event, const Json& payload) { emit(event, payload); }),
      context_{*this, opened_, &note_watcher_},
      platform_(*this),
      services_(manifest_.allow_list, platform_) {}

void HostApp::emit(std::string_view event, const Json& payload) {
  // As in the desktop shell: only what the page listens for reaches it.
  if (!services_.listening(event)) return;
  // A server-sent event frame ends with a blank line; for example "event: x\ndata: {}\n\n".
  events_.broadcast("event: " + std::string(event) + "\ndata: " + dump_compact(payload) + "\n\n");
}

// _exit ends the process without running destructors or atexit handlers.
void HostApp::request_exit(int code) { _exit(code); }

WindowHandle* HostApp::window(std::string_view label) {
  // Only the label "main" resolves; any other label gives nullptr.
  return label == window_.label() ? &window_ : nullptr;
}

void RecordingPlatform::show_open_dialog(const bridge::DialogOptions&,
                                         std::function<void(Json)> done) {
  Json answer = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!dialog_answers_.empty()) {
      answer = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
    }
  }
  // With no queued answer, done receives null; it is called after the lock is released.
  done(std::move(answer));
}

Result<void> RecordingPlatform::launch_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  opened_urls_.push_back(url);
  return {};
}

void RecordingPlatform::show_window() { show_main_window(app_); }

void RecordingPlatform::queue_dialog_answer(Json answer) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(answer));
}

Json RecordingPlatform::opened_urls() {
  std::lock_guard lock(mutex_);
  return Json(opened_urls_);
}

}  // namespace inkforge::testhost
