/*
 * Placeholder bodies for the vault commands. Each command replies through not_available with its
 * own name, and the two decoders accept any JSON value and return an empty record. Callers can
 * link against these, and each call gets a not-available reply that names the command it reached.
 */
#include "lib/not_available.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {

// Decoding never fails here, so an argument of any shape reaches the command as an empty config or
// an empty order map.
Result<AppConfig> decode_app_config(const Json&) { return AppConfig{}; }
Result<VaultOrderMap> decode_vault_order_map(const Json&) { return VaultOrderMap{}; }

// Passing the command's name to not_available lets the reply show which command was called.
CommandResult load_config(AppHandle&) { return not_available("load_config"); }
CommandResult save_config(AppHandle&, const AppConfig&) { return not_available("save_config"); }
CommandResult list_vault_files(const std::string&) { return not_available("list_vault_files"); }
CommandResult create_note(const std::string&, const std::string&) {
  return not_available("create_note");
}
CommandResult create_folder(const std::string&, const std::string&) {
  return not_available("create_folder");
}
CommandResult delete_note(const std::string&, const std::string&) {
  return not_available("delete_note");
}
CommandResult move_note(const std::string&, const std::string&, const std::string&) {
  return not_available("move_note");
}
CommandResult move_folder(const std::string&, const std::string&, const std::string&) {
  return not_available("move_folder");
}
CommandResult rename_note(const std::string&, const std::string&, const std::string&) {
  return not_available("rename_note");
}
CommandResult load_vault_order(const std::string&) { return not_available("load_vault_order"); }
CommandResult save_vault_order(const std::string&, const VaultOrderMap&) {
  return not_available("save_vault_order");
}
CommandResult ensure_inbox(const std::string&) { return not_available("ensure_inbox"); }
CommandResult resolve_vault_path(const std::string&) {
  return not_available("resolve_vault_path");
}
CommandResult import_external_markdown(const std::string&, const std::string&) {
  return not_available("import_external_markdown");
}
CommandResult ensure_default_vault(AppHandle&) { return not_available("ensure_default_vault"); }

}  // namespace inkforge::vault
