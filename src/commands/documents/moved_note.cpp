/*
 * Finds where an open note went after it left its path. The device and inode at the start of the
 * version the page holds are compared, through stat, with the files the vault listing shows, the
 * page's hint first. A match moves the note's sync record to its new vault-relative name and
 * replies {"path": found}. Null means not found: no vault, old path refused or taken, or no match.
 */
#include "moved_note.hpp"

#include <sys/stat.h>

#include <charconv>

#include "commands/vault/external_sync.hpp"
#include "commands/vault/listing.hpp"
#include "commands/vault/vault_paths.hpp"
#include "fs/fs_util.hpp"

namespace inkforge::documents {
namespace {

struct Identity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// A version starts "device:inode:"; the rest (size, time, the source's part) does not name
// the file.
std::optional<Identity> identity_of(const std::string& version) {
  Identity id;
  const char* at = version.data();
  const char* end = at + version.size();
  auto device = std::from_chars(at, end, id.device);
  // Each number must end at a ':'. For example, "2049:1234:…" gives device 2049 and inode 1234,
  // while "2049:1234" fails because nothing follows the inode.
  if (device.ec != std::errc() || device.ptr == end || *device.ptr != ':') return std::nullopt;
  auto inode = std::from_chars(device.ptr + 1, end, id.inode);
  if (inode.ec != std::errc() || inode.ptr == end || *inode.ptr != ':') return std::nullopt;
  return id;
}

// stat follows links, so a link leading to the note's file matches too.
bool is_file(const std::string& path, const Identity& id) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<unsigned long long>(st.st_dev) == id.device &&
         static_cast<unsigned long long>(st.st_ino) == id.inode;
}

// The vault-relative form of a path the page holds: the vault path, "/", the rest.
std::optional<std::string> relative_in(const std::string& vault, const std::string& path) {
  // For example, with vault "/v", the path "/v/a.md" gives "a.md", but "/v", "/v/" and "/vx/a.md"
  // give nothing.
  if (path.size() <= vault.size() + 1 || path.compare(0, vault.size(), vault) != 0 ||
      path[vault.size()] != '/') {
    return std::nullopt;
  }
  return path.substr(vault.size() + 1);
}

}  // namespace

CommandResult find_moved_note(const KnownFolders& folders, const std::string& path,
                              const std::optional<std::string>& vault_path,
                              const std::string& version, const std::optional<std::string>& hint) {
  if (!vault_path || vault_path->empty() || !fsu::is_directory(*vault_path)) return Json(nullptr);
  if (!vault::is_usable_path(path) || fsu::path_taken(path)) return Json(nullptr);
  auto id = identity_of(version);
  if (!id) return Json(nullptr);
  auto listing = vault::collect_vault_listing(*vault_path);
  if (!listing) return Json(nullptr);
  const vault::VaultFileEntry* found = nullptr;
  std::optional<std::string> hinted = hint ? relative_in(*vault_path, *hint) : std::nullopt;
  // Where several listed names share the identity, as hard links do, the hinted name wins.
  if (hinted) {
    for (const auto& file : listing->files) {
      if (file.relative == *hinted && is_file(file.path, *id)) found = &file;
    }
  }
  for (std::size_t i = 0; found == nullptr && i < listing->files.size(); ++i) {
    if (is_file(listing->files[i].path, *id)) found = &listing->files[i];
  }
  if (found == nullptr) return Json(nullptr);
  // The record is moved only when the old path lies inside the vault.
  if (auto old_relative = relative_in(*vault_path, path)) {
    vault::rekey_sync_link(folders, *vault_path, *old_relative, found->relative);
  }
  return Json{{"path", found->path}};
}

}  // namespace inkforge::documents
