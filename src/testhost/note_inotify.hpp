#pragma once

// The test host's monitor of the open note, as the desktop shell's GFileMonitor does it:
// inotify on the folders that hold the watched paths, read by a thread of its own, each
// change of a watched name announced through `emit`.

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/note_watch.hpp"
#include "lib/json.hpp"

namespace inkforge::testhost {

class InotifyNoteWatcher final : public NoteWatcher {
 public:
  using Emit = std::function<void(std::string_view event, const Json& payload)>;
  explicit InotifyNoteWatcher(Emit emit);
  ~InotifyNoteWatcher() override;

  void watch(const std::string& note, const std::vector<std::string>& paths) override;

 private:
  void run();

  Emit emit_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;  // guards the two below
  std::string note_;
  std::map<int, std::set<std::string>> names_;  // watch -> watched names in its folder
  std::thread reader_;
};

}  // namespace inkforge::testhost
