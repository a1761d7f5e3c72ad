#pragma once

// The vault's order file ".inkforge-order.json": the display order of each folder's children.

#include <string>
#include <string_view>

#include "vault_commands.hpp"

namespace inkforge::vault {

inline constexpr std::string_view kOrderFileName = ".inkforge-order.json";

std::string order_file_path(const std::string& vault_path);
Json vault_order_json(const VaultOrderMap& order);
// The file's text: {"order": {...}}, two-space indent, no line break at the end.
std::string encode_vault_order_file(const VaultOrderMap& order);
// Any fault (bad JSON, a byte-order mark, a key twice, "order" missing or not an object of
// string arrays) gives nothing: the caller counts it as an empty map.
std::optional<VaultOrderMap> decode_vault_order_file(std::string_view text);

}  // namespace inkforge::vault
