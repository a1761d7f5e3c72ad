#pragma once

// The monitor of the vault's folders, which each shell may provide: a note or a category
// another program creates, removes or renames anywhere in the vault is announced to the page
// with `kVaultTreeChangedEvent` and the vault path as payload {"vaultPath": text}; the page
// then lists the vault again. Changes are gathered for a moment and announced only when the
// listing (by its own rules) is not what it was: a note rewritten, the order file or a
// save's temporary file changes nothing the tree shows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/vault/listing.hpp"

namespace inkforge {

inline constexpr std::string_view kVaultTreeChangedEvent = "vault://tree-changed";

class VaultWatcher {
 public:
  virtual ~VaultWatcher() = default;
  // Replaces the vault watched; "" stops watching. Main thread.
  virtual void watch_vault(const std::string& vault) = 0;
};

// What a vault monitor knows of the vault: its last listing, and the folders to watch.
class VaultTreeWatch {
 public:
  // Starts from a listing of `vault` ("": nothing is watched).
  void reset(const std::string& vault);
  // Lists the vault again; true when its notes or folders are not those of the last listing.
  // A listing that fails (the vault is gone) reports nothing: the open note's monitor tells
  // of a vault that is gone.
  bool relist();
  const std::string& vault() const { return vault_; }
  // The vault folder and every listed folder below it.
  std::vector<std::string> folders() const;

 private:
  std::string vault_;
  std::optional<vault::VaultListing> last_;
};

}  // namespace inkforge
