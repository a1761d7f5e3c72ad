/*
 * Turns JSON values into bools, strings and unsigned whole numbers. On a mismatch each reader
 * returns an Error that names the field and what was found. Each reader checks the value's kind
 * before converting it, and the two number readers share one check that accepts signed and
 * unsigned integers of at least 0.
 */
#include "json_fields.hpp"

#include <limits>
#include <optional>

#include "lib/args.hpp"

namespace inkforge::ai {

Error field_error(std::string_view field, std::string_view problem) {
  return Error{"`" + std::string(field) + "`: " + std::string(problem)};
}

std::string describe_value(const Json& value) {
  // Numbers carry their text, so a rejected 3.5 reads "number 3.5"; every other kind is named only
  // by its type.
  if (value.is_number()) return "number " + value.dump();
  return json_type_name(value);
}

namespace {

Error wrong(const Json& value, std::string_view field, std::string_view expected) {
  bool bad_number = value.is_number();
  // A number of the wrong range or form is an "invalid value", any other kind an "invalid type";
  // e.g. -1 for a u32 field gives "`n`: invalid value: number -1, expected an unsigned 32-bit
  // whole number".
  std::string problem = bad_number ? "invalid value: " : "invalid type: ";
  problem += describe_value(value);
  problem += ", expected ";
  problem += expected;
  return field_error(field, problem);
}

}  // namespace

Result<bool> read_bool(const Json& value, std::string_view field) {
  if (!value.is_boolean()) return wrong(value, field, "true or false");
  return value.get<bool>();
}

Result<std::string> read_string(const Json& value, std::string_view field) {
  if (!value.is_string()) return wrong(value, field, "a string");
  return value.get<std::string>();
}

namespace {

// A whole number of at least 0, whether the reader kept it signed or unsigned.
std::optional<std::uint64_t> whole(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A negative signed integer is refused here, and a floating number matches neither test.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

}  // namespace

Result<std::uint64_t> read_u64(const Json& value, std::string_view field) {
  auto number = whole(value);
  if (!number) return wrong(value, field, "an unsigned 64-bit whole number");
  return *number;
}

Result<std::uint32_t> read_u32(const Json& value, std::string_view field) {
  auto number = whole(value);
  // whole() accepts 4294967296, so the upper bound is checked here and such a value is refused.
  if (!number || *number > std::numeric_limits<std::uint32_t>::max()) {
    return wrong(value, field, "an unsigned 32-bit whole number");
  }
  return static_cast<std::uint32_t>(*number);
}

}  // namespace inkforge::ai
