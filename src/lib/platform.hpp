#pragma once

// What command bodies may ask of the desktop shell that hosts them. The GTK shell and the test
// host implement these; unit tests use small fakes. Nothing here knows about GTK or WebKit.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"

namespace inkforge {

// The per-user folders the vault and the settings live in. On Linux: the XDG configuration
// folder (the roaming application-data folder of the Windows build) and the documents folder.
class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // Not yet joined with the application identifier.
  [[nodiscard]] virtual Result<std::filesystem::path> app_data_root() const = 0;
  [[nodiscard]] virtual Result<std::filesystem::path> documents() const = 0;
  // The per-user data folder (XDG data home), not yet joined with the application
  // identifier: the web view's data and the texts kept for recovery live below it.
  [[nodiscard]] virtual Result<std::filesystem::path> user_data_root() const {
    return Error{"no user data folder"};
  }
};

// The protected per-user store for the one secret the program keeps (the assistant's key).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The stored text, or nothing when no secret is kept.
  [[nodiscard]] virtual Result<std::optional<std::string>> read() = 0;
  [[nodiscard]] virtual Result<void> write(std::string_view secret) = 0;
  // Removing a secret that does not exist succeeds.
  [[nodiscard]] virtual Result<void> remove() = 0;
};

// The running application as command bodies see it (the "app" argument of the command table).
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual const KnownFolders& known_folders() const = 0;
  virtual SecretStore& secret_store() = 0;
  // Sends a back-end event to the page. Safe from any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Asks the event loop to stop; the process then ends with `code`.
  virtual void request_exit(int code) = 0;
};

}  // namespace inkforge
