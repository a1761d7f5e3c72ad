#include "launch_paths.hpp"

#include <algorithm>
#include <system_error>

#include "lib/file_url.hpp"

namespace inkforge {
namespace {

namespace fs = std::filesystem;

// Length of the UTF-8 sequence starting at `i`, or 0 when it is not a valid one.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return 1;
  std::size_t length = 0;
  char32_t min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  char32_t code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

char32_t decode_at(std::string_view text, std::size_t i, std::size_t length) {
  auto c = static_cast<unsigned char>(text[i]);
  if (length == 1) return c;
  char32_t code = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  }
  return code;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = sequence_length(text, 0);
    if (length == 0 || !is_unicode_space(decode_at(text, 0, length))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Find the start of the last sequence: at most three continuation bytes back.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    std::size_t length = sequence_length(text, start);
    if (length != text.size() - start || !is_unicode_space(decode_at(text, start, length))) {
      break;
    }
    text.remove_suffix(length);
  }
  return text;
}

// The page and the event carry text: each invalid sequence becomes U+FFFD.
std::string to_valid_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t length = sequence_length(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    out.append(bytes.substr(i, length));
    i += length;
  }
  return out;
}

bool is_windows_form(std::string_view text) {
  bool drive = text.size() >= 2 && text[1] == ':' &&
               ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
  bool unc = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  return drive || unc;
}

// A relative plain path belongs to the folder of the launch that named it.
std::string anchored(std::string_view text, const fs::path& cwd) {
  fs::path path(text);
  if (path.is_absolute() || cwd.empty()) return std::string(text);
  return (cwd / path).string();
}

std::optional<std::string> from_url(const ParsedUrl& url) {
  if (const auto* file = std::get_if<FileUrl>(&url)) return file->path;
  return std::nullopt;
}

std::vector<std::string> collect(std::span<const std::string> arguments, const fs::path& cwd) {
  std::vector<std::string> result;
  for (const std::string& argument : arguments) {
    if (!argument.empty() && argument.front() == '-') continue;
    std::optional<std::string> parsed = parse_open_argument(argument, cwd);
    if (!parsed) continue;
    // Only absolute paths are canonicalised: a drive or UNC text is no path of this system
    // and stays as given.
    fs::path path(*parsed);
    if (path.is_absolute()) {
      std::error_code error;
      fs::path canonical = fs::canonical(path, error);
      if (!error) {
        result.push_back(canonical.string());
        continue;
      }
    }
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
  std::string_view text = trim_unicode_space(argument);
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
  if (paths.empty()) return;
  std::lock_guard lock(state.mutex);
  for (const std::string& path : paths) {
    std::string text = to_valid_text(path);
    if (std::find(state.paths.begin(), state.paths.end(), text) != state.paths.end()) continue;
    state.paths.push_back(std::move(text));
  }
}

void announce_opened_files(ShellApp& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Json payload = Json::array();
  for (const std::string& path : paths) payload.push_back(to_valid_text(path));
  app.emit("open-file", payload);
  bring_main_forward(app);
}

void on_second_instance(ShellApp& app, std::vector<std::string> arguments, std::string cwd) {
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
