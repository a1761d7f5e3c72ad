/*
 * Two commands for the vault's location. resolve_vault_path replies with the canonical directory.
 * ensure_default_vault creates a Scrivlet folder under the documents folder and replies with the
 * path as built, not canonicalised.
 */
#include "containment.hpp"
#include "fs/fs_util.hpp"
#include "vault_commands.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {

CommandResult resolve_vault_path(const std::string& vault_path) {
  IKF_ASSIGN_OR_RETURN(std::string canonical, canonical_vault_dir(vault_path));
  return Json(canonical);
}

CommandResult ensure_default_vault(AppHandle& app) {
  auto documents = app.known_folders().documents();
  if (!documents) return fail("无法获取文档目录", documents.error());
  std::string vault = join_name(documents->string(), "Scrivlet");
  // An existing folder is not an error here, so repeated calls give the same reply.
  if (auto ec = fsu::create_directories(vault))
    return fail("创建笔记目录失败", fsu::error_text(ec));
  return Json(vault);
}

}  // namespace inkforge::vault
