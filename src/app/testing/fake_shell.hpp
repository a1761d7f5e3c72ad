#pragma once

// A recording stand-in for the running application, shared by the launch-path and tray tests.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/opened_files.hpp"
#include "app/shell.hpp"
#include "lib/known_folders.hpp"

namespace inkforge::testing {

// Every call lands in one log, so tests can assert the order across the app and its window.
using CallLog = std::vector<std::string>;

class FakeWindow final : public WindowHandle {
 public:
  explicit FakeWindow(CallLog& log) : log_(log) {}
  std::string_view label() const override { return "main"; }
  bool show() override { return record("show"); }
  bool unminimize() override { return record("unminimize"); }
  bool set_focus() override { return record("focus"); }
  bool hide() override { return record("hide"); }

  // Steps named here report failure (after being logged).
  std::set<std::string> failing;

 private:
  bool record(const std::string& step) {
    log_.push_back(step);
    return failing.count(step) == 0;
  }
  CallLog& log_;
};

class NoSecrets final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override { return std::optional<std::string>{}; }
  Result<void> write(std::string_view) override { return {}; }
  Result<void> remove() override { return {}; }
};

class FakeShellApp final : public ShellApp {
 public:
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return secrets_; }
  void emit(std::string_view event, const Json& payload) override {
    log.push_back("emit " + std::string(event) + " " + payload.dump());
  }
  void request_exit(int code) override { log.push_back("exit " + std::to_string(code)); }
  WindowHandle* window(std::string_view label) override {
    return has_window && label == "main" ? &main_window : nullptr;
  }
  OpenedFilesState& opened_files() override { return state; }
  bool tray_host_present() override { return tray_host; }

  CallLog log;
  FakeWindow main_window{log};
  bool has_window = true;
  bool tray_host = true;
  OpenedFilesState state;

 private:
  FixedKnownFolders folders_{"/nonexistent/config", "/nonexistent/docs"};
  NoSecrets secrets_;
};

}  // namespace inkforge::testing
