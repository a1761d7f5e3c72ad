/*
 * Resolves the user's configuration, data and documents folders through GLib's XDG lookups. A null
 * or empty answer becomes an Error naming the missing folder. The documents folder falls back to
 * "Documents" under the home folder when no special folder is set.
 */
#include "known_folders.hpp"

#include <glib.h>

namespace inkforge {

Result<std::filesystem::path> XdgKnownFolders::app_data_root() const {
  const char* dir = g_get_user_config_dir();
  if (dir == nullptr || *dir == '\0') return Error{"no user configuration folder"};
  return std::filesystem::path(dir);
}

Result<std::filesystem::path> XdgKnownFolders::user_data_root() const {
  const char* dir = g_get_user_data_dir();
  if (dir == nullptr || *dir == '\0') return Error{"no user data folder"};
  return std::filesystem::path(dir);
}

Result<std::filesystem::path> XdgKnownFolders::documents() const {
  // GLib returns null for a special folder that is not configured, so the home folder is tried
  // next.
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir) {
    return std::filesystem::path(dir);
  }
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') return Error{"no home folder"};
  return std::filesystem::path(home) / "Documents";
}

}  // namespace inkforge
