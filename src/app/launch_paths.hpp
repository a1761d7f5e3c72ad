#pragma once

// The Markdown files named on the command line, and the hand-over from a second launch.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell.hpp"
#include "lib/markdown_path.hpp"
#include "opened_files.hpp"

namespace inkforge {

// One argument to a path, or nothing. Relative paths resolve against `cwd`.
std::optional<std::string> parse_open_argument(std::string_view argument,
                                               const std::filesystem::path& cwd);
// The process's own arguments without the program path.
std::vector<std::string> collect_launch_paths(std::span<const std::string> arguments,
                                              const std::filesystem::path& cwd);
// Everything a second launch delivered, its program path first.
std::vector<std::string> collect_opened_paths(std::span<const std::string> arguments,
                                              const std::filesystem::path& cwd);

void add_opened_files(OpenedFilesState& state, std::vector<std::string> paths);
// Sends "open-file" and brings "main" forward; nothing for an empty list.
void announce_opened_files(ShellApp& app, const std::vector<std::string>& paths);
// The single-instance callback, on the main thread: `cwd` is the second launch's own folder.
void on_second_instance(ShellApp& app, std::vector<std::string> arguments, std::string cwd);

}  // namespace inkforge
