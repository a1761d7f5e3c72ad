/*
 * Builds the shell's error texts and implements ArgReader, which pulls named values out of a
 * request's JSON arguments. Each read first notes its key and type when a describing list is
 * attached, then stops if an earlier read failed, then looks the key up through find and checks
 * its JSON type. Only the first rejection is kept, and its text names the key and the request's
 * command, with json_type_name naming what was found. A describing reader starts out failed, so
 * its reads record their specs and hand out only empty values.
 */
#include "args.hpp"

namespace inkforge {

std::string unknown_command_message(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string argument_message(std::string_view command, std::string_view key,
                             std::string_view reason) {
  return "invalid argument `" + std::string(key) + "` of command " + std::string(command) + ": " +
         std::string(reason);
}

// nlohmann's number_integer, number_unsigned and number_float all fall to the default, so any
// number is named "number".
std::string json_type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::string:
      return "string";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::binary:
      return "binary";
    case Json::value_t::discarded:
      return "discarded";
    default:
      return "number";
  }
}

std::string_view arg_type_name(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "string";
    case ArgType::OptionalString:
      return "optional string";
    case ArgType::OptionalCount:
      return "optional count";
    case ArgType::Record:
      return "record";
  }
  // Reached only for a value outside the four named enumerators.
  return "unknown";
}

ArgReader ArgReader::describing(const CommandRequest& request, std::vector<ArgSpec>& reads) {
  ArgReader reader(request);
  reader.reads_ = &reads;
  // Setting the rejection here makes failed() true before any read, so every read returns at once
  // after noting itself, and reject can never replace this text.
  reader.rejection_ = std::string(kDescribedOnly);
  return reader;
}

const Json* ArgReader::find(std::string_view key) {
  // A non-object arguments value makes every key count as missing.
  if (failed()) return nullptr;
  const Json& args = request_.arguments;
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

void ArgReader::reject(std::string_view key, std::string_view reason) {
  // Only the first rejection is kept; later ones are dropped.
  if (!failed()) rejection_ = argument_message(request_.command_name, key, reason);
}

std::string ArgReader::string(std::string_view key) { return std::string(string_view(key)); }

std::string_view ArgReader::string_view(std::string_view key) {
  // Noting comes before the failed() check, so a describing reader still records every read.
  note(key, ArgType::String);
  if (failed()) return {};
  const Json* value = find(key);
  if (value == nullptr) {
    reject(key, "missing required key");
    return {};
  }
  if (!value->is_string()) {
    reject(key, "invalid type: " + json_type_name(*value) + ", expected a string");
    return {};
  }
  return value->get_ref<const std::string&>();
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
  note(key, ArgType::OptionalString);
  if (failed()) return std::nullopt;
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) {
    reject(key, "invalid type: " + json_type_name(*value) + ", expected a string or null");
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::uint64_t> ArgReader::optional_count(std::string_view key) {
  note(key, ArgType::OptionalCount);
  if (failed()) return std::nullopt;
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  // In JSON, -1 is a signed integer and 1.5 is a float, so both fail here, while 0 and 2097152
  // pass.
  if (!value->is_number_unsigned()) {
    reject(key,
           "invalid type: " + json_type_name(*value) + ", expected a whole number from 0 or null");
    return std::nullopt;
  }
  return value->get<std::uint64_t>();
}

Json ArgReader::record(std::string_view key) {
  note(key, ArgType::Record);
  if (failed()) return nullptr;
  const Json* value = find(key);
  if (value == nullptr) {
    reject(key, "missing required key");
    return nullptr;
  }
  // Any non-null type passes here, strings and arrays included; the shape is left to the record's
  // decoder.
  if (value->is_null()) {
    reject(key, "invalid type: null, expected an object");
    return nullptr;
  }
  return *value;
}

}  // namespace inkforge
