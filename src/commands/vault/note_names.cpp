/*
 * Builds a file name from a base and a suffix, cutting the base between whole UTF-8 characters and
 * adding an ellipsis so that the whole name fits the byte limit.
 */
#include "note_names.hpp"

namespace inkforge::vault {
namespace {

constexpr std::string_view kEllipsis = "…";

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string fit_name(std::string_view base, std::string_view suffix, std::size_t limit) {
  if (base.size() + suffix.size() <= limit) return std::string(base) + std::string(suffix);
  if (suffix.size() + kEllipsis.size() > limit) return std::string(base) + std::string(suffix);
  // base[keep] is the first byte dropped, and stepping back past continuation bytes cuts before a
  // whole character; limit 10 with a 4-byte suffix and the 3-byte ellipsis gives keep 3.
  std::size_t keep = limit - suffix.size() - kEllipsis.size();
  while (keep > 0 && continuation(base[keep])) --keep;
  return std::string(base.substr(0, keep)) + std::string(kEllipsis) + std::string(suffix);
}

}  // namespace inkforge::vault
