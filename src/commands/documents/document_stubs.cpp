/*
 * Gives each of these three file commands a body that only replies that the named command is not
 * available, touching no file.
 */
#include "document_commands.hpp"
#include "lib/not_available.hpp"

namespace inkforge::documents {

CommandResult read_file(const std::string&) { return not_available("read_file"); }
CommandResult read_binary_file(const std::string&) { return not_available("read_binary_file"); }
CommandResult write_file(const std::string&, const std::string&,
                         const std::optional<std::string>&) {
  return not_available("write_file");
}

}  // namespace inkforge::documents
