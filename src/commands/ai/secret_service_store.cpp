// The assistant's key in the Secret Service (GNOME Keyring, KWallet, ...), talked to over
// D-Bus directly: libsecret's own fallbacks (a file backend) are deliberately not used, so
// the key is never kept anywhere but in a running secret service.

#include <libsecret/secret.h>

#include <memory>

#include "ai_commands.hpp"
#include "lib/app_identity.hpp"

namespace inkforge {
namespace {

// Read, write and remove all build the same attribute pair, so all three address one and the same
// item.
constexpr const char* kAttribute = "purpose";
constexpr const char* kAttributeValue = "assistant-api-key";
constexpr const char* kLabel = "Scrivlet · Inkforge AI API Key";

const SecretSchema* key_schema() {
  // Built once on first use and returned by address. The attribute list ends at the entry with a
  // null name.
  static const SecretSchema schema = {
      INKFORGE_APP_IDENTIFIER ".ApiKey",
      SECRET_SCHEMA_NONE,
      {{kAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct HashUnref {
  void operator()(GHashTable* h) const { g_hash_table_unref(h); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

std::string message_of(GError* error, const char* fallback) {
  return error != nullptr && error->message != nullptr ? std::string(error->message)
                                                       : std::string(fallback);
}

HashPtr key_attributes() {
  // The table borrows the string constants and is given no destroy functions, so unreffing it
  // frees only the table.
  HashPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>(kAttribute),
                      const_cast<char*>(kAttributeValue));
  return attributes;
}

// The shared connection to the service; libsecret keeps one per process.
Result<ServicePtr> connect() {
  GError* raw = nullptr;
  ServicePtr service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  // The raw error is adopted right after the call, so it is freed on every return; message_of
  // still reads it through the raw pointer while ErrorPtr owns it.
  ErrorPtr error(raw);
  if (!service) return Error{message_of(raw, "the secret service is not available")};
  return service;
}

class SecretServiceStore final : public SecretStore {
 public:
  Result<std::optional<std::string>> read() override {
    auto service = connect();
    if (!service) return std::move(service).take_error();
    GError* raw = nullptr;
    auto attributes = key_attributes();
    ValuePtr value(
        secret_service_lookup_sync(service->get(), key_schema(), attributes.get(), nullptr, &raw));
    ErrorPtr error(raw);
    // The error is checked first because a null value alone can mean either "nothing stored" or a
    // failed lookup.
    if (error) return Error{message_of(raw, "reading the secret failed")};
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // The length is passed so the secret's bytes are copied exactly before `value` releases them
    // at scope end.
    return std::optional<std::string>(std::string(data, length));
  }

  Result<void> write(std::string_view secret) override {
    // The service takes the secret as text; a NUL would cut it short silently.
    if (secret.find('\0') != std::string_view::npos) {
      return Error{"the key contains a NUL character"};
    }
    auto service = connect();
    if (!service) return std::move(service).take_error();
    ValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    auto attributes = key_attributes();
    // Storing under the same attributes is expected to replace the item rather than add a second
    // one; the tests check for a single item after two writes.
    gboolean stored =
        secret_service_store_sync(service->get(), key_schema(), attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, kLabel, value.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (!stored) return Error{message_of(raw, "storing the secret failed")};
    return {};
  }

  Result<void> remove() override {
    auto service = connect();
    if (!service) return std::move(service).take_error();
    GError* raw = nullptr;
    auto attributes = key_attributes();
    // FALSE without an error only says that there was nothing to remove.
    secret_service_clear_sync(service->get(), key_schema(), attributes.get(), nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return Error{message_of(raw, "removing the secret failed")};
    return {};
  }
};

}  // namespace

// The store holds no state, and each operation connects through connect() on its own.
std::unique_ptr<SecretStore> make_secret_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace inkforge
