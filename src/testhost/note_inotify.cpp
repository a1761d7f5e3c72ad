/*
 * Watches the folders that hold a note's paths with inotify and announces, from a reader thread,
 * when the note changed. watch replaces every watch under the mutex and stores the note. run waits
 * on the inotify descriptor and a wake pipe, scans each batch for a watched name or a folder
 * event, and emits the note path after leaving the lock. The destructor writes one byte to the
 * pipe so run returns before the join. If inotify or the pipe cannot be set up, no thread starts.
 */
#include "note_inotify.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>

namespace inkforge::testhost {
namespace {

constexpr uint32_t kMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_CREATE |
                           IN_DELETE_SELF | IN_MOVE_SELF;

// For example "a/n.md" gives {"a","n.md"}, "/n.md" gives {"/","n.md"}, and "n.md" gives
// {".","n.md"}.
std::pair<std::string, std::string> split(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

InotifyNoteWatcher::InotifyNoteWatcher(Emit emit) : emit_(std::move(emit)) {
  fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0 || pipe(wake_) != 0) return;
  reader_ = std::thread([this] { run(); });
}

InotifyNoteWatcher::~InotifyNoteWatcher() {
  if (reader_.joinable()) {
    char byte = 0;
    [[maybe_unused]] auto ignored = ::write(wake_[1], &byte, 1);
    reader_.join();
  }
  for (int fd : {fd_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void InotifyNoteWatcher::watch(const std::string& note, const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  // Old watches are removed first, so an empty paths list stops all watching.
  for (const auto& [wd, names] : names_) inotify_rm_watch(fd_, wd);
  names_.clear();
  note_ = note;
  if (fd_ < 0) return;
  for (const std::string& path : paths) {
    auto [folder, name] = split(path);
    int wd = inotify_add_watch(fd_, folder.c_str(), kMask);
    // Two paths in one folder get the same descriptor back, so both names join one set.
    if (wd >= 0) names_[wd].insert(name);
  }
}

void InotifyNoteWatcher::run() {
  // Room for sixteen events that each carry a name of the greatest length.
  alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, such as one that was interrupted, is simply retried.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) continue;
    bool hit = false;
    std::string note;
    {
      std::lock_guard lock(mutex_);
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        // Each record is its header plus len bytes of padded name.
        at += sizeof(inotify_event) + event->len;
        auto found = names_.find(event->wd);
        // Events from watches that watch already removed are skipped.
        if (found == names_.end()) continue;
        // A watched folder itself went away, or a watched name in it changed.
        bool self = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
        if (self || (event->len > 0 && found->second.count(event->name) > 0)) hit = true;
      }
      note = note_;
    }
    if (hit && !note.empty()) emit_(kNoteFileChangedEvent, Json{{"path", note}});
  }
}

}  // namespace inkforge::testhost
