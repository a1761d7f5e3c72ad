// Placeholder until the import command lands.
#include "lib/not_available.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {

CommandResult import_external_markdown(const std::string&, const std::string&) {
  return not_available("import_external_markdown");
}

}  // namespace inkforge::vault
