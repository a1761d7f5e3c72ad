// Placeholders until the listing, note, category and import commands land.
#include "lib/not_available.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {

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
CommandResult ensure_inbox(const std::string&) { return not_available("ensure_inbox"); }
CommandResult import_external_markdown(const std::string&, const std::string&) {
  return not_available("import_external_markdown");
}

}  // namespace inkforge::vault
