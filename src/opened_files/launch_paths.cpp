/*
 * Gives the launch-path entry points fixed answers: none of the paths counts as Markdown, parsing
 * and collecting find no paths, and announcing or handling a second instance does nothing. Only
 * add_opened_files acts on its input, appending the paths it is given to the shared state while
 * holding that state's mutex.
 */
#include "launch_paths.hpp"

// Placeholder bodies until the launch-path rules land.
namespace inkforge {

bool is_markdown_path(std::string_view) { return false; }
std::optional<std::string> parse_open_argument(std::string_view, const std::filesystem::path&) {
  return std::nullopt;
}
std::vector<std::string> collect_launch_paths(std::span<const std::string>,
                                              const std::filesystem::path&) {
  return {};
}
std::vector<std::string> collect_opened_paths(std::span<const std::string>,
                                              const std::filesystem::path&) {
  return {};
}
void add_opened_files(OpenedFilesState& state, std::vector<std::string> paths) {
  // The lock keeps other threads that use `state.mutex` from seeing the list while paths are
  // appended.
  std::lock_guard lock(state.mutex);
  for (auto& p : paths) state.paths.push_back(std::move(p));
}
void announce_opened_files(ShellApp&, const std::vector<std::string>&) {}
void on_second_instance(ShellApp&, std::vector<std::string>, std::string) {}

}  // namespace inkforge
