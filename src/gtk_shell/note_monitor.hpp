#pragma once

// The open note's monitor on GTK: one GFileMonitor per watched path (the note, its folders up
// to the vault and an imported note's source), each change announced to the page. Main
// thread only; nothing is polled.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/note_watch.hpp"
#include "gobject_ptr.hpp"
#include "lib/json.hpp"

namespace inkforge::gtk {

class NoteMonitor final : public NoteWatcher {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;
  explicit NoteMonitor(Emit emit) : emit_(std::move(emit)) {}
  NoteMonitor(const NoteMonitor&) = delete;
  NoteMonitor& operator=(const NoteMonitor&) = delete;
  ~NoteMonitor() override { stop(); }

  void watch(const std::string& note, const std::vector<std::string>& paths) override;

 private:
  static void on_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self);
  void stop();

  Emit emit_;
  std::string note_;
  std::vector<GObjectPtr<GFileMonitor>> monitors_;
};

}  // namespace inkforge::gtk
