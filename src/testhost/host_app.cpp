#include "host_app.hpp"

#include <unistd.h>

#include <chrono>

#include "commands/ai/ai_commands.hpp"
#include "lib/args.hpp"

namespace inkforge::testhost {

void MainQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void MainQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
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
  ready_.notify_all();
}

std::optional<std::string> EventHub::next(const std::shared_ptr<Client>& client, int timeout_ms) {
  std::unique_lock lock(mutex_);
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

Json FakeWindow::state() const {
  return Json{{"visible", visible_.load()},
              {"shown", shown_.load()},
              {"hidden", hidden_.load()},
              {"focused", focused_.load()},
              {"unminimized", unminimized_.load()}};
}

HostApp::HostApp(AppManifest manifest)
    : manifest_(std::move(manifest)), secrets_(make_secret_store()), context_{*this, opened_} {}

void HostApp::emit(std::string_view event, const Json& payload) {
  events_.broadcast("event: " + std::string(event) + "\ndata: " + dump_compact(payload) + "\n\n");
}

void HostApp::request_exit(int code) { _exit(code); }

WindowHandle* HostApp::window(std::string_view label) {
  return label == window_.label() ? &window_ : nullptr;
}

void HostApp::queue_dialog_answer(Json answer) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(answer));
}

Json HostApp::opened_urls() {
  std::lock_guard lock(mutex_);
  return Json(opened_urls_);
}

Json HostApp::listened_events() {
  std::lock_guard lock(mutex_);
  std::set<std::string> events;
  for (const auto& [id, event] : listeners_) events.insert(event);
  return Json(std::vector<std::string>(events.begin(), events.end()));
}

// The grant check, the argument rules and the texts are the desktop shell's; only what the
// services do is simulated.
CommandResult HostApp::run_service(const std::string& operation, const Json& args,
                                   bool from_packaged_origin) {
  if (!manifest_.allow_list.allows(operation, "main", from_packaged_origin)) {
    return Error{service_refused_message(operation)};
  }
  CommandRequest request;
  request.command_name = operation;
  request.arguments = args;
  ArgReader reader(request);

  std::lock_guard lock(mutex_);
  if (operation == "service:event.listen") {
    std::string event = reader.string("event");
    if (reader.failed()) return reader.rejection();
    listeners_.emplace(next_listener_id_, event);
    return Json(next_listener_id_++);
  }
  if (operation == "service:event.unlisten") {
    (void)reader.string("event");
    if (reader.failed()) return reader.rejection();
    const Json& id = args.is_object() && args.contains("id") ? args["id"] : Json();
    if (!id.is_number_unsigned()) {
      reader.reject("id", "invalid type: " + json_type_name(id) + ", expected an unsigned integer");
      return reader.rejection();
    }
    listeners_.erase(id.get<std::uint64_t>());
    return Json(nullptr);
  }
  if (operation == "service:dialog.open") {
    if (dialog_answers_.empty()) return Json(nullptr);
    Json answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    return answer;
  }
  if (operation == "service:opener.open_url") {
    std::string url = reader.string("url");
    if (reader.failed()) return reader.rejection();
    if (!manifest_.allow_list.opener_allows(url)) return Error{opener_refused_message(url)};
    opened_urls_.push_back(url);
    return Json(nullptr);
  }
  return Error{unknown_service_message(operation)};
}

}  // namespace inkforge::testhost
