/*
 * Keeps the last listing of a vault folder to tell when its tree changed and which folders to
 * watch. reset sets the vault and takes a first listing, relist compares a fresh listing with the
 * last one, and folders gives the vault followed by its listed subfolders.
 */
#include "vault_watch.hpp"

#include "commands/vault/vault_paths.hpp"

namespace inkforge {
namespace {

bool same_listing(const vault::VaultListing& a, const vault::VaultListing& b) {
  // Folders and file relative paths must match in order; other file fields are not compared.
  if (a.folders != b.folders || a.files.size() != b.files.size()) return false;
  for (std::size_t i = 0; i < a.files.size(); ++i) {
    if (a.files[i].relative != b.files[i].relative) return false;
  }
  return true;
}

}  // namespace

void VaultTreeWatch::reset(const std::string& vault) {
  vault_ = vault;
  last_.reset();
  if (vault_.empty()) return;
  if (auto listing = vault::collect_vault_listing(vault_)) last_ = std::move(*listing);
}

bool VaultTreeWatch::relist() {
  if (vault_.empty()) return false;
  auto listing = vault::collect_vault_listing(vault_);
  // A failed listing reports no change and keeps the previous listing.
  if (!listing) return false;
  // With no earlier listing, any successful one counts as a change.
  bool changed = !last_ || !same_listing(*last_, *listing);
  last_ = std::move(*listing);
  return changed;
}

std::vector<std::string> VaultTreeWatch::folders() const {
  std::vector<std::string> out;
  if (vault_.empty()) return out;
  out.push_back(vault_);
  if (last_) {
    for (const std::string& folder : last_->folders)
      out.push_back(vault::join_vault_path(vault_, folder));
  }
  return out;
}

}  // namespace inkforge
