/*
 * Hands the stored opened paths to the page once, emptying the list under the mutex.
 */
#include "opened_files.hpp"

namespace inkforge {

CommandResult take_opened_files(OpenedFilesState& state) {
  std::lock_guard lock(state.mutex);
  Json paths = Json::array();
  for (auto& path : state.paths) paths.push_back(std::move(path));
  state.paths.clear();
  return paths;
}

}  // namespace inkforge
