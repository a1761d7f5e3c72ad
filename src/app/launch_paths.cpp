/*
 * Turns command-line arguments into Markdown paths and passes them on. parse_open_argument decides
 * one argument by trimming and unquoting it, then trying a file URL, a drive or UNC text, any
 * other URL, and last a plain path anchored to the launching folder. collect runs it over a list,
 * skips options and canonicalises absolute results. A first launch merges its paths into the
 * shared OpenedFilesState under its mutex, while a second launch emits "open-file" with them and
 * brings the "main" window forward.
 */
#include "launch_paths.hpp"

#include <algorithm>
#include <system_error>

#include "lib/file_url.hpp"
#include "lib/utf8.hpp"

namespace inkforge {
namespace {

namespace fs = std::filesystem;

// Accepts a drive letter plus colon in either case, or a leading double backslash; "1:\a.md" is
// neither and falls through to the plain-path rule.
bool is_windows_form(std::string_view text) {
  bool drive = text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  bool unc = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  return drive || unc;
}

// A relative plain path belongs to the folder of the launch that named it.
std::string anchored(std::string_view text, const fs::path& cwd) {
  fs::path path(text);
  // With an empty folder a relative text is returned unanchored; "sub/a.md" with "/work/here"
  // gives "/work/here/sub/a.md".
  if (path.is_absolute() || cwd.empty()) return std::string(text);
  return (cwd / path).string();
}

std::optional<std::string> from_url(const ParsedUrl& url) {
  // Only the file-URL alternative yields a path, so a web URL that parses ends with nothing.
  if (const auto* file = std::get_if<FileUrl>(&url)) return file->path;
  return std::nullopt;
}

std::vector<std::string> collect(std::span<const std::string> arguments, const fs::path& cwd) {
  std::vector<std::string> result;
  for (const std::string& argument : arguments) {
    // The option test runs before trimming, so "-x.md" is skipped while " -x.md" goes on as a
    // path.
    if (!argument.empty() && argument.front() == '-') continue;
    std::optional<std::string> parsed = parse_open_argument(argument, cwd);
    if (!parsed) continue;
    // Only absolute paths are canonicalised: a drive or UNC text is no path of this system
    // and stays as given.
    fs::path path(*parsed);
    if (path.is_absolute()) {
      std::error_code error;
      // A missing file makes canonicalisation fail; the parsed text, already anchored, is then
      // kept as it is.
      fs::path canonical = fs::canonical(path, error);
      if (!error) {
        result.push_back(canonical.string());
        continue;
      }
    }
    // Duplicates are kept here; only the store drops them.
    result.push_back(std::move(*parsed));
  }
  return result;
}

void bring_main_forward(ShellApp& app) {
  if (WindowHandle* window = app.window("main")) {
    (void)window->show();
    (void)window->unminimize();
    (void)window->set_focus();
  }
}

}  // namespace

std::optional<std::string> parse_open_argument(std::string_view argument, const fs::path& cwd) {
  std::string_view text = trim_white_space(argument);
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  if (text.starts_with("file://")) {
    ParsedUrl url = parse_url(text);
    if (!std::holds_alternative<UrlParseFailed>(url)) return from_url(url);
  }
  if (is_windows_form(text)) {
    if (!is_markdown_path(text)) return std::nullopt;
    return std::string(text);
  }
  if (text.find("://") != std::string_view::npos) {
    ParsedUrl url = parse_url(text);
    if (!std::holds_alternative<UrlParseFailed>(url)) return from_url(url);
  }
  if (!is_markdown_path(text)) return std::nullopt;
  return anchored(text, cwd);
}

std::vector<std::string> collect_launch_paths(std::span<const std::string> arguments,
                                              const fs::path& cwd) {
  return collect(arguments, cwd);
}

std::vector<std::string> collect_opened_paths(std::span<const std::string> arguments,
                                              const fs::path& cwd) {
  return collect(arguments, cwd);
}

void add_opened_files(OpenedFilesState& state, std::vector<std::string> paths) {
  // An empty list returns before the lock is taken.
  if (paths.empty()) return;
  std::lock_guard lock(state.mutex);
  for (const std::string& path : paths) {
    // Invalid UTF-8 is replaced before the duplicate check, so comparisons use the stored form.
    std::string text = replace_invalid_utf8(path);
    // A linear search keeps arrival order; each new path is compared with every stored one.
    if (std::find(state.paths.begin(), state.paths.end(), text) != state.paths.end()) continue;
    state.paths.push_back(std::move(text));
  }
}

void announce_opened_files(ShellApp& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Json payload = Json::array();
  for (const std::string& path : paths) payload.push_back(replace_invalid_utf8(path));
  app.emit("open-file", payload);
  bring_main_forward(app);
}

void on_second_instance(ShellApp& app, std::vector<std::string> arguments, std::string cwd) {
  // Paths from a second launch are emitted to the page and never put into OpenedFilesState.
  std::vector<std::string> paths = collect_opened_paths(arguments, fs::path(cwd));
  if (paths.empty()) {
    // Without a tray host a hidden window could never come back; a bare second launch
    // is then the way to bring it forward.
    if (!app.tray_host_present()) bring_main_forward(app);
    return;
  }
  announce_opened_files(app, paths);
}

}  // namespace inkforge
