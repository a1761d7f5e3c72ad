// Placeholders until the configuration, vault location and order commands land.
#include "lib/not_available.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {

// Both decoders accept any value and return an empty record, so a command here never sees a
// decoding error.
Result<AppConfig> decode_app_config(const Json&) { return AppConfig{}; }
Result<VaultOrderMap> decode_vault_order_map(const Json&) { return VaultOrderMap{}; }
// Each command replies through not_available with its own name, so the reply shows which command
// was reached.
CommandResult load_config(AppHandle&) { return not_available("load_config"); }
CommandResult save_config(AppHandle&, const AppConfig&) { return not_available("save_config"); }
CommandResult load_vault_order(const std::string&) { return not_available("load_vault_order"); }
CommandResult save_vault_order(const std::string&, const VaultOrderMap&) {
  return not_available("save_vault_order");
}
CommandResult resolve_vault_path(const std::string&) {
  return not_available("resolve_vault_path");
}
CommandResult ensure_default_vault(AppHandle&) { return not_available("ensure_default_vault"); }

}  // namespace inkforge::vault
