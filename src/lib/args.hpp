#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.hpp"

namespace inkforge {

// What one argument read expects: `string` (present, a text), `optional_string` (a text, null
// or left out), `optional_count` (a whole number from 0 up, null or left out) or `record`
// (present and not null, checked by its own decoder).
enum class ArgType { String, OptionalString, OptionalCount, Record };

// "string", "optional string", "optional count", "record".
std::string_view arg_type_name(ArgType type);

struct ArgSpec {
  std::string_view key;
  ArgType type;
  friend bool operator==(const ArgSpec&, const ArgSpec&) = default;
};

// Reads a command's named arguments in table order. The first failed read is kept and every
// later read is skipped, so a row reads all of its arguments and then checks `failed()` once.
class ArgReader {
 public:
  ArgReader(const CommandRequest& request) : request_(request) {}  // NOLINT

  // A reader that only notes each read (key and type, in order) into `reads` and has failed
  // from the start, so a row stops at its argument check and its command never runs. The
  // keys must outlive `reads` (rows name them with literals).
  static ArgReader describing(const CommandRequest& request, std::vector<ArgSpec>& reads);
  static constexpr std::string_view kDescribedOnly = "arguments described, not read";

  std::string string(std::string_view key);
  // The same rules; the text stays where it lies in the request, which must outlive it.
  std::string_view string_view(std::string_view key);
  std::optional<std::string> optional_string(std::string_view key);
  std::optional<std::uint64_t> optional_count(std::string_view key);
  // The raw JSON of a record argument: present and not null. The record's own decoder
  // checks its shape; give its failure to `reject`.
  Json record(std::string_view key);
  void reject(std::string_view key, std::string_view reason);

  bool failed() const { return rejection_.has_value(); }
  Error rejection() const { return Error{*rejection_}; }

 private:
  const Json* find(std::string_view key);
  void note(std::string_view key, ArgType type) {
    if (reads_ != nullptr) reads_->push_back({key, type});
  }

  const CommandRequest& request_;
  std::optional<std::string> rejection_;
  std::vector<ArgSpec>* reads_ = nullptr;
};

// The shell's own texts for a command that does not exist and for a bad argument.
std::string unknown_command_message(std::string_view name);
std::string argument_message(std::string_view command, std::string_view key,
                             std::string_view reason);

// "string", "number", ... as the reader names JSON types in its messages.
std::string json_type_name(const Json& value);

}  // namespace inkforge
