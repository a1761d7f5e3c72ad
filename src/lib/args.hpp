#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command.hpp"

namespace inkforge {

// Reads a command's named arguments in table order. The first failed read is kept and every
// later read is skipped, so a row reads all of its arguments and then checks `failed()` once.
class ArgReader {
 public:
  ArgReader(const CommandRequest& request) : request_(request) {}  // NOLINT

  std::string string(std::string_view key);
  std::optional<std::string> optional_string(std::string_view key);
  // The raw JSON of a record argument: present and not null. The record's own decoder
  // checks its shape; give its failure to `reject`.
  Json record(std::string_view key);
  void reject(std::string_view key, std::string_view reason);

  bool failed() const { return rejection_.has_value(); }
  Error rejection() const { return Error{*rejection_}; }

 private:
  const Json* find(std::string_view key);

  const CommandRequest& request_;
  std::optional<std::string> rejection_;
};

// The shell's own texts for a command that does not exist and for a bad argument.
std::string unknown_command_message(std::string_view name);
std::string argument_message(std::string_view command, std::string_view key,
                             std::string_view reason);

// "string", "number", ... as the reader names JSON types in its messages.
std::string json_type_name(const Json& value);

}  // namespace inkforge
