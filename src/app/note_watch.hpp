#pragma once

// The monitor of the open note, which each shell provides: a change of the note, of one of
// its folders or of its source, made by any program, is announced to the page with
// `kNoteFileChangedEvent` and the note's path as payload {"path": text}, with {"movedTo":
// text} where a move of the note or of one of its folders tells where it went. The page then asks
// `check_note` whether the files still are the version it knows (its own saves are).

#include <string>
#include <string_view>
#include <vector>

namespace inkforge {

inline constexpr std::string_view kNoteFileChangedEvent = "note://file-changed";

class NoteWatcher {
 public:
  virtual ~NoteWatcher() = default;
  // Replaces what was watched; no paths stops watching. Main thread.
  virtual void watch(const std::string& note, const std::vector<std::string>& paths) = 0;
};

}  // namespace inkforge
