#include "note_monitor.hpp"

namespace inkforge::gtk {

void NoteMonitor::watch(const std::string& note, const std::vector<std::string>& paths) {
  stop();
  note_ = note;
  for (const std::string& path : paths) {
    auto file = adopt(g_file_new_for_path(path.c_str()));
    // Moves are reported as such, so a rename of the note is not taken for a rewrite.
    GFileMonitor* monitor =
        g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    if (monitor == nullptr) continue;  // a path that cannot be watched is checked at each save
    g_signal_connect(monitor, "changed", G_CALLBACK(on_changed), this);
    monitors_.push_back(adopt(monitor));
  }
}

void NoteMonitor::stop() {
  for (auto& monitor : monitors_) {
    g_signal_handlers_disconnect_by_data(monitor.get(), this);
    g_file_monitor_cancel(monitor.get());
  }
  monitors_.clear();
}

namespace {

std::string path_of(GFile* file) {
  if (file == nullptr) return {};
  GCharPtr path(g_file_get_path(file));
  return path ? std::string(path.get()) : std::string();
}

// Where the note is after `from` (the note, or one of its folders) was moved to `to`.
std::string moved_note(const std::string& note, const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return {};
  if (note == from) return to;
  if (note.size() > from.size() && note.compare(0, from.size(), from) == 0 &&
      note[from.size()] == '/') {
    return to + note.substr(from.size());
  }
  return {};
}

}  // namespace

void NoteMonitor::on_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event,
                             gpointer data) {
  auto* self = static_cast<NoteMonitor*>(data);
  // A rewrite is announced once it is done; attributes alone change no text.
  if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED ||
      event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT) {
    return;
  }
  if (self->note_.empty()) return;
  Json payload{{"path", self->note_}};
  // A move tells where the note went: the page may follow it there.
  if (event == G_FILE_MONITOR_EVENT_RENAMED || event == G_FILE_MONITOR_EVENT_MOVED_OUT) {
    std::string to = moved_note(self->note_, path_of(file), path_of(other));
    if (!to.empty()) payload["movedTo"] = to;
  }
  self->emit_(kNoteFileChangedEvent, payload);
}

}  // namespace inkforge::gtk
