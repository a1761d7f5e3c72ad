// The assistant's settings: "ai-config.json" for everything but the key, the secret store for
// the key. Nothing is cached; every call reads both again.

#include <sys/stat.h>

#include <algorithm>

#include "ai_commands.hpp"
#include "fs/fs_util.hpp"
#include "json_fields.hpp"
#include "lib/app_identity.hpp"
#include "unicode_text.hpp"

namespace inkforge::ai {
namespace {

constexpr std::string_view kFileName = "ai-config.json";

}  // namespace

std::string default_ai_base_url() { return "https://api.openai.com/v1"; }
std::string default_ai_model() { return "gpt-4o-mini"; }
AiConfig default_ai_config() { return AiConfig{}; }

Result<AiConfig> decode_ai_config(const Json& value) {
  if (!value.is_object()) {
    return Error{"invalid type: " + describe_value(value) + ", expected an object"};
  }
  AiConfig config = default_ai_config();
  auto field = [&](const char* key) -> const Json* {
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
  };
  if (const Json* v = field("enabled")) {
    auto r = read_bool(*v, "enabled");
    if (!r) return std::move(r).take_error();
    config.enabled = *r;
  }
  struct Text {
    const char* key;
    std::string AiConfig::*member;
  };
  constexpr Text texts[] = {{"provider", &AiConfig::provider},
                            {"baseUrl", &AiConfig::base_url},
                            {"apiKey", &AiConfig::api_key},
                            {"model", &AiConfig::model}};
  for (const Text& text : texts) {
    if (const Json* v = field(text.key)) {
      IKF_ASSIGN_OR_RETURN(config.*text.member, read_string(*v, text.key));
    }
  }
  if (const Json* v = field("timeoutMs")) {
    auto r = read_u64(*v, "timeoutMs");
    if (!r) return std::move(r).take_error();
    config.timeout_ms = *r;
  }
  return config;
}

std::string serialize_ai_config(const AiConfig& config) {
  Json file = Json::object();
  file["enabled"] = config.enabled;
  file["provider"] = config.provider;
  file["baseUrl"] = config.base_url;
  file["apiKey"] = "";  // the key lives in the secret store only
  file["model"] = config.model;
  file["timeoutMs"] = config.timeout_ms;
  return dump_pretty(file);
}

AiConfigView make_ai_config_view(const AiConfig& config) {
  AiConfigView view;
  view.enabled = config.enabled;
  view.provider = config.provider;
  view.base_url = config.base_url;
  view.model = config.model;
  view.timeout_ms = config.timeout_ms;
  std::string_view key = trim_white_space(config.api_key);
  view.has_api_key = !key.empty();
  view.api_key_hint = api_key_hint(key);
  return view;
}

std::optional<std::string> api_key_hint(std::string_view key) {
  key = trim_white_space(key);
  // The hint shows eight characters, so it is given only for keys where at least as many stay
  // hidden: a short key would otherwise travel to the page whole.
  if (char_count(key) < 16) return std::nullopt;
  return std::string(first_chars(key, 4)) + "…" + std::string(last_chars(key, 4));
}

Json to_json(const AiConfigView& view) {
  Json out = Json::object();
  out["enabled"] = view.enabled;
  out["provider"] = view.provider;
  out["baseUrl"] = view.base_url;
  out["model"] = view.model;
  out["timeoutMs"] = view.timeout_ms;
  out["hasApiKey"] = view.has_api_key;
  out["apiKeyHint"] = view.api_key_hint ? Json(*view.api_key_hint) : Json(nullptr);
  return out;
}

Result<std::filesystem::path> ai_config_path(AppHandle& app) {
  auto root = app.known_folders().app_data_root();
  if (!root) return fail("无法获取配置目录", root.error());
  std::filesystem::path folder = *root / kAppIdentifier;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("创建配置目录失败", ec.message());
  return folder / kFileName;
}

namespace {

// The file alone; nothing (no error) when it is missing.
Result<std::optional<AiConfig>> read_ai_config_file(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::optional<AiConfig>{};
  std::string text;
  if (auto ec = fsu::read_whole_file(path, text)) {
    return fail("读取 AI 配置失败", fsu::error_text(ec));
  }
  if (std::size_t bad = find_invalid_utf8(text); bad != std::string::npos) {
    return fail("读取 AI 配置失败",
                "the file is not valid UTF-8 (byte offset " + std::to_string(bad) + ")");
  }
  auto json = parse_strict(text);
  if (!json) return fail("解析 AI 配置失败", json.error());
  auto config = decode_ai_config(*json);
  if (!config) return fail("解析 AI 配置失败", config.error());
  return std::optional<AiConfig>(std::move(*config));
}

// The stored key joins what the file holds.
Result<AiConfig> with_stored_key(AppHandle& app, AiConfig config) {
  auto stored = app.secret_store().read();
  if (!stored) return fail("读取 AI 配置失败", stored.error());
  // A key written into the file by an older version still counts until the next save.
  if (stored->has_value()) config.api_key = **stored;
  return config;
}

}  // namespace

Result<AiConfig> read_ai_config(AppHandle& app) {
  auto path = ai_config_path(app);
  if (!path) return std::move(path).take_error();
  auto file = read_ai_config_file(*path);
  if (!file) return std::move(file).take_error();
  // Without a file there are only defaults; the secret store is not asked.
  if (!file->has_value()) return default_ai_config();
  return with_stored_key(app, std::move(**file));
}

namespace {

// Everything but the key, which stays where it is.
Result<void> store_ai_config_file(AppHandle& app, const AiConfig& config) {
  auto path = ai_config_path(app);
  if (!path) return std::move(path).take_error();
  std::string text = serialize_ai_config(config);
  // Through a temporary file, like "config.json": a crash mid-save keeps the old settings.
  if (auto ec = fsu::replace_file(*path, text)) {
    return fail("写入 AI 配置失败", fsu::error_text(ec));
  }
  return {};
}

}  // namespace

Result<void> store_ai_config(AppHandle& app, const AiConfig& config) {
  auto path = ai_config_path(app);
  if (!path) return std::move(path).take_error();
  SecretStore& secrets = app.secret_store();
  Result<void> stored = config.api_key.empty() ? secrets.remove() : secrets.write(config.api_key);
  if (!stored) return fail("写入 AI 配置失败", stored.error());
  return store_ai_config_file(app, config);
}

Result<void> validate_ai_config(const AiConfig& config) {
  if (!config.enabled) return Error{"AI 功能未启用，请先在设置中开启"};
  if (is_blank(config.api_key)) return Error{"未配置 API Key"};
  if (is_blank(config.base_url)) return Error{"未配置 API Base URL"};
  if (is_blank(config.model)) return Error{"未配置模型名称"};
  return {};
}

CommandResult load_ai_config(AppHandle& app) {
  auto config = read_ai_config(app);
  if (!config) return std::move(config).take_error();
  return to_json(make_ai_config_view(*config));
}

CommandResult save_ai_config(AppHandle& app, const AiConfig& config) {
  auto current = read_ai_config(app);
  if (!current) return std::move(current).take_error();
  AiConfig next;
  next.enabled = config.enabled;
  next.provider = config.provider;
  next.base_url = config.base_url;
  next.model = config.model;
  next.timeout_ms = std::max(config.timeout_ms, MIN_AI_TIMEOUT_MS);
  std::string_view key = trim_white_space(config.api_key);
  next.api_key = key.empty() ? current->api_key : std::string(key);
  // With no key given and none stored there is nothing for the secret store to do, so the
  // other settings save even on a desktop without a keyring. A kept key is written again,
  // which also moves one from an older file into the store.
  if (next.api_key.empty()) {
    IKF_RETURN_IF_ERROR(store_ai_config_file(app, next));
  } else {
    IKF_RETURN_IF_ERROR(store_ai_config(app, next));
  }
  return Json(nullptr);
}

CommandResult clear_ai_api_key(AppHandle& app) {
  auto current = read_ai_config(app);
  if (!current) return std::move(current).take_error();
  current->api_key.clear();
  if (auto stored = store_ai_config(app, *current); !stored) return std::move(stored).take_error();
  return Json(nullptr);
}

}  // namespace inkforge::ai
