/*
 * Test fixtures for the assistant commands. TempDir makes a unique directory under the system temp
 * path and deletes it, contents included, when destroyed. MemorySecretStore keeps the secret in
 * memory and can be made to fail on demand. FakeApp serves known folders rooted at a given
 * directory together with that store, and it discards emitted events and exit requests. A test
 * typically creates a TempDir, builds a FakeApp on its path, then calls configure before running
 * commands.
 */
#pragma once

// Fixtures shared by the assistant's tests: a temporary configuration root, an in-memory
// secret store whose failures can be switched on, and an application handle around both.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "commands/ai/ai_commands.hpp"
#include "lib/known_folders.hpp"

namespace inkforge::ai::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ikf-ai-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the directory; the process aborts
    // on failure because no test can run without it.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing inside a destructor.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class MemorySecretStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override {
    std::lock_guard lock(mutex_);
    if (fail_read) return Error{"secret service unreachable"};
    return secret;
  }
  Result<void> write(std::string_view value) override {
    std::lock_guard lock(mutex_);
    if (fail_write) return Error{"secret service unreachable"};
    secret = std::string(value);
    return {};
  }
  Result<void> remove() override {
    std::lock_guard lock(mutex_);
    // Removal counts as a write, so fail_write also makes remove fail and leaves the secret
    // untouched.
    if (fail_write) return Error{"secret service unreachable"};
    secret.reset();
    return {};
  }

  // These members are public so tests can seed or inspect the stored value and flip the failure
  // flags; the flags are checked on every call.
  std::optional<std::string> secret;
  bool fail_read = false;
  bool fail_write = false;

 private:
  std::mutex mutex_;
};

class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(std::filesystem::path root) : folders_(std::move(root), "/nonexistent") {}
  const KnownFolders& known_folders() const override { return folders_; }
  SecretStore& secret_store() override { return secrets; }
  void emit(std::string_view, const Json&) override {}
  void request_exit(int) override {}

  MemorySecretStore secrets;

 private:
  FixedKnownFolders folders_;
};

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  // Missing parent folders are created first, so a settings path can be written into an empty
  // root.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A settings file pointing at `base_url`, switched on, with the key in the secret store.
inline void configure(FakeApp& app, const std::filesystem::path& root, const std::string& base_url,
                      const std::string& model = "gpt-4o-mini", std::uint64_t timeout_ms = 5000) {
  AiConfig config;
  config.enabled = true;
  config.base_url = base_url;
  config.model = model;
  config.timeout_ms = timeout_ms;
  // The file is written through serialize_ai_config, so it has the same form the commands
  // themselves produce.
  write_text(root / "com.velmora.inkforge" / "ai-config.json", serialize_ai_config(config));
  app.secrets.secret = "sk-test-0123456789";
}

}  // namespace inkforge::ai::testing
