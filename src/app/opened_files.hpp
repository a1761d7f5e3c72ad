#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "lib/command.hpp"

namespace inkforge {

// The Markdown paths named at launch or handed over by a second launch, in arrival order and
// without duplicates, until the page takes them.
struct OpenedFilesState {
  std::mutex mutex;
  std::vector<std::string> paths;
};

CommandResult take_opened_files(OpenedFilesState& state);

}  // namespace inkforge
