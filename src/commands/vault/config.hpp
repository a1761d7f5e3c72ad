#pragma once

// "config.json" in the per-user configuration folder: the vault, the last note and the
// recently opened notes.

#include <string>

#include "lib/app_identity.hpp"
#include "lib/json.hpp"
#include "lib/platform.hpp"
#include "vault_commands.hpp"

namespace inkforge::vault {

inline constexpr std::string_view kConfigFileName = "config.json";

// The configuration folder is created (never the file). Errors: "无法获取配置目录: {}",
// "创建配置目录失败: {}".
Result<std::string> config_file_path(const KnownFolders& folders);
// Another file of the configuration folder, which is created; the same errors.
Result<std::string> config_folder_file(const KnownFolders& folders, std::string_view name);

// The record with its keys in file order.
Json app_config_json(const AppConfig& config);
// The file's text: two-space indent, no line break at the end.
std::string encode_app_config(const AppConfig& config);
// The file's text to a record: strict JSON (no byte-order mark, no key twice, nothing but
// white space after the value), then the record rules of `decode_app_config`.
Result<AppConfig> decode_app_config_text(std::string_view text);

}  // namespace inkforge::vault
