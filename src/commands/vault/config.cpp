/*
 * Reads and writes the per-user configuration record as JSON. Both load_config and save_config
 * first go through config_folder_file, which finds the app-data root and creates the application's
 * folder inside it. Loading reads the whole file, rejects bytes that are not UTF-8, parses
 * strictly, decodes into AppConfig and returns that record as JSON, so a missing file yields the
 * default record. Saving encodes the record with indentation and replaces the file whole.
 */
#include "config.hpp"

#include "fs/fs_util.hpp"
#include "lib/args.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {
namespace {

// Names the JSON type found, what was expected and the key, e.g. "invalid type: number, expected a
// string or null for key `vault_path`".
Error wrong_type(std::string_view key, const Json& value, std::string_view expected) {
  return Error{"invalid type: " + json_type_name(value) + ", expected " + std::string(expected) +
               " for key `" + std::string(key) + "`"};
}

}  // namespace

Result<std::string> config_folder_file(const KnownFolders& folders, std::string_view name) {
  auto root = folders.app_data_root();
  if (!root) return fail("无法获取配置目录", root.error());
  std::string folder = join_name(root->string(), kAppIdentifier);
  // The folder is created on every call, loads included, which is why a first run leaves the
  // folder but no file.
  if (auto ec = fsu::create_directories(folder))
    return fail("创建配置目录失败", fsu::error_text(ec));
  return join_name(folder, name);
}

Result<std::string> config_file_path(const KnownFolders& folders) {
  return config_folder_file(folders, kConfigFileName);
}

Json app_config_json(const AppConfig& config) {
  auto text_or_null = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  // The insertion order here is the key order of the saved text, as the tests' exact expected
  // output shows.
  Json out = Json::object();
  out["vault_path"] = text_or_null(config.vault_path);
  out["last_opened_file"] = text_or_null(config.last_opened_file);
  out["recent_files"] = Json::array();
  for (const auto& file : config.recent_files) out["recent_files"].push_back(file);
  return out;
}

std::string encode_app_config(const AppConfig& config) {
  return dump_pretty(app_config_json(config));
}

Result<AppConfig> decode_app_config(const Json& value) {
  if (!value.is_object())
    return Error{"invalid type: " + json_type_name(value) + ", expected an object"};
  AppConfig config;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& field = it.value();
    // Both optional strings share one rule: null clears the slot, a string sets it, and any other
    // type fails the whole decode.
    if (key == "vault_path" || key == "last_opened_file") {
      auto& slot = key == "vault_path" ? config.vault_path : config.last_opened_file;
      if (field.is_null()) {
        slot.reset();
      } else if (field.is_string()) {
        slot = field.get<std::string>();
      } else {
        return wrong_type(key, field, "a string or null");
      }
    } else if (key == "recent_files") {
      if (!field.is_array()) return wrong_type(key, field, "an array of strings");
      config.recent_files.clear();
      // The first non-string item aborts with that item's type, so ["a", 1] reports "number ... a
      // string in the array".
      for (const Json& item : field) {
        if (!item.is_string()) return wrong_type(key, item, "a string in the array");
        config.recent_files.push_back(item.get<std::string>());
      }
    }
    // Any other key is skipped and lost at the next save.
  }
  return config;
}

Result<AppConfig> decode_app_config_text(std::string_view text) {
  IKF_ASSIGN_OR_RETURN(Json parsed, parse_strict(text));
  return decode_app_config(parsed);
}

CommandResult load_config(AppHandle& app) {
  IKF_ASSIGN_OR_RETURN(std::string path, config_file_path(app.known_folders()));
  // A missing file is not an error; the reply is the default record with both strings null and an
  // empty list.
  if (!fsu::exists(path)) return app_config_json(AppConfig{});
  std::string text;
  if (auto ec = fsu::read_whole_file(path, text)) return fail("读取配置失败", fsu::error_text(ec));
  // Checked before parsing, so invalid bytes are reported as a read failure rather than a parse
  // failure.
  if (!is_valid_utf8(text)) return fail("读取配置失败", kInvalidUtf8Detail);
  auto config = decode_app_config_text(text);
  if (!config) return fail("解析配置失败", config.error());
  return app_config_json(*config);
}

CommandResult save_config(AppHandle& app, const AppConfig& config) {
  IKF_ASSIGN_OR_RETURN(std::string path, config_file_path(app.known_folders()));
  std::string text;
  try {
    // A JSON exception while encoding is returned as an error before the file is touched, so the
    // old file stays.
    text = encode_app_config(config);
  } catch (const Json::exception& e) {
    return fail("序列化配置失败", e.what());
  }
  // The file is replaced rather than rewritten in place; the tests see a new inode after each
  // save.
  if (auto ec = fsu::replace_file(path, text)) return fail("写入配置失败", fsu::error_text(ec));
  return Json(nullptr);
}

}  // namespace inkforge::vault
