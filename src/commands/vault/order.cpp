/*
 * Converts the vault's folder-order map to and from the order file's JSON text, and loads or saves
 * that file. Loading turns a missing, unreadable or malformed file into an empty map and returns
 * the map as a JSON object. Saving checks the target path first, then encodes the map and replaces
 * the file, and reports an encoding or write error as a command failure.
 */
#include "order.hpp"

#include "containment.hpp"
#include "fs/fs_util.hpp"
#include "lib/args.hpp"
#include "lib/json.hpp"
#include "vault_paths.hpp"

namespace inkforge::vault {

std::string order_file_path(const std::string& vault_path) {
  return join_name(vault_path, kOrderFileName);
}

Result<VaultOrderMap> decode_vault_order_map(const Json& value) {
  if (!value.is_object())
    return Error{"invalid type: " + json_type_name(value) + ", expected an object"};
  VaultOrderMap order;
  order.reserve(value.size());
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& names = it.value();
    // The error names the key whose value is wrong, whether the value is not an array or one of
    // its elements is not a string.
    auto refuse = [&](const Json& bad) {
      return Error{"invalid type: " + json_type_name(bad) +
                   ", expected an array of strings for key `" + it.key() + "`"};
    };
    if (!names.is_array()) return refuse(names);
    std::vector<std::string> children;
    children.reserve(names.size());
    for (const Json& name : names) {
      if (!name.is_string()) return refuse(name);
      children.push_back(name.get<std::string>());
    }
    // Entries are appended in the object's iteration order, so that order carries through to the
    // saved file.
    order.emplace_back(it.key(), std::move(children));
  }
  return order;
}

Json vault_order_json(const VaultOrderMap& order) {
  // The map's keys are unique (it was read from an object), so each is appended in constant
  // time; the object's own insert would search every key before it.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(order.size());
  for (const auto& [parent, children] : order) {
    Json names = Json::array();
    auto& items = names.get_ref<Json::array_t&>();
    items.reserve(children.size());
    for (const auto& child : children) items.emplace_back(child);
    members.emplace_back(parent, std::move(names));
  }
  return out;
}

std::string encode_vault_order_file(const VaultOrderMap& order) {
  Json file = Json::object();
  file["order"] = vault_order_json(order);
  return dump_pretty(file);
}

std::optional<VaultOrderMap> decode_vault_order_file(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto order = parsed->find("order");
  if (order == parsed->end()) return std::nullopt;
  auto decoded = decode_vault_order_map(*order);
  if (!decoded) return std::nullopt;
  return std::move(decoded).value();
}

CommandResult load_vault_order(const std::string& vault_path) {
  std::string path = order_file_path(vault_path);
  // When there is no order file, an empty object is returned without reading anything.
  if (!fsu::is_regular_file(path)) return Json::object();
  std::string text;
  // A truthy result from the read clears the text, which then fails to parse and so loads as an
  // empty map.
  if (fsu::read_whole_file(path, text)) text.clear();
  return vault_order_json(decode_vault_order_file(text).value_or(VaultOrderMap{}));
}

CommandResult save_vault_order(const std::string& vault_path, const VaultOrderMap& order) {
  std::string path = order_file_path(vault_path);
  // A refused target returns its error before anything is encoded or written.
  IKF_RETURN_IF_ERROR(guard_vault_target(vault_path, path));
  std::string text;
  try {
    text = encode_vault_order_file(order);
  } catch (const Json::exception& e) {
    return fail("序列化排序失败", e.what());
  }
  if (auto ec = fsu::replace_file(path, text)) return fail("保存排序失败", fsu::error_text(ec));
  // A null JSON value is the success result.
  return Json(nullptr);
}

}  // namespace inkforge::vault
