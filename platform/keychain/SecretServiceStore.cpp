// libsecret calls for generic-password items keyed by service and account.
#include "SecretServiceStore.h"

#include <libsecret/secret.h>

#include <memory>

#include "log/Logger.h"

namespace pelorin::keychain {

namespace {

const pelorin::log::Logger& logger() {
  static const pelorin::log::Logger instance("Keychain");
  return instance;
}

// One schema for the program's generic-password items.
const SecretSchema* schema() {
  // The null name ends the attribute list. With SECRET_SCHEMA_NONE the schema's name is part of
  // every match, so an item another program saved under the same service and account is not found.
  // Renaming the schema would hide the items already stored.
  static const SecretSchema value = {
      "com.brennick.pelorin.GenericPassword",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectFree>;

// Frees the list cells and drops the reference held on each element, for lists whose items belong
// to the caller.
struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// Logs the failed step and gives back the one error callers see for it. `error` may be null, since
// a call can fail without filling one in.
Error unavailable(const char* step, const GError* error) {
  // Never the secret itself: only what failed.
  logger().error("%s failed: %s", step, error ? error->message : "unknown error");
  return Error::unavailable;
}

}  // namespace

const char* describe(Error error) {
  switch (error) {
    case Error::notFound: return "no such keychain item";
    case Error::unavailable: return "keychain not available";
  }
  return "keychain error";
}

// Connects, unlocks the default keyring if needed, then searches. notFound is returned only when
// the search itself succeeded with no match; every other failure is unavailable, so a caller can
// tell a missing secret from one it cannot reach.
std::expected<std::string, Error> SecretServiceStore::read(const std::string& service, const std::string& account) {
  GError* raw = nullptr;
  const ObjectPtr<SecretService> secrets(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw));
  ErrorPtr error(raw);
  if (!secrets) return std::unexpected(unavailable("connect", error.get()));

  // A locked keyring does not show its items: asked to unlock it first (the
  // desktop may prompt for its password), so that a token it holds is found
  // rather than written over. One that stays locked is unavailable.
  raw = nullptr;
  // With no default keyring set up this gives null without an error. The unlock is then skipped
  // and the search still runs.
  const ObjectPtr<SecretCollection> keyring(secret_collection_for_alias_sync(
      secrets.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
  error.reset(raw);
  if (error) return std::unexpected(unavailable("default keyring", error.get()));
  if (keyring && secret_collection_get_locked(keyring.get())) {
    // The list only borrows the keyring, which `keyring` keeps owning, so g_list_free releases the
    // cells alone.
    GList* locked = g_list_append(nullptr, keyring.get());
    raw = nullptr;
    secret_service_unlock_sync(secrets.get(), locked, nullptr, nullptr, &raw);
    g_list_free(locked);
    error.reset(raw);
    // The lock state is asked again because a dismissed prompt need not be reported as an error.
    if (error || secret_collection_get_locked(keyring.get())) {
      logger().error("the default keyring stays locked");
      return std::unexpected(Error::unavailable);
    }
  }

  GHashTable* attributes = secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(),
                                                   nullptr);
  // GLib wants the error pointer null before each call; the previous error already belongs to
  // `error`.
  raw = nullptr;
  GList* items = secret_service_search_sync(secrets.get(), schema(), attributes,
                                            static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK |
                                                                           SECRET_SEARCH_LOAD_SECRETS),
                                            nullptr, &raw);
  g_hash_table_unref(attributes);
  error.reset(raw);
  // Takes ownership before the error check, so every return below frees the items. `item` is
  // borrowed from this list.
  const std::unique_ptr<GList, ListFree> found(items);
  if (error) return std::unexpected(unavailable("search", error.get()));
  if (!items) return std::unexpected(Error::notFound);
  auto* item = static_cast<SecretItem*>(items->data);
  SecretValue* value = secret_item_get_secret(item);
  // An item can be found and still have no readable secret. That is unavailable rather than
  // notFound, which would invite the caller to store a new one over it.
  if (!value || secret_item_get_locked(item)) {
    if (value) secret_value_unref(value);
    logger().error("the keychain item stays locked");
    return std::unexpected(Error::unavailable);
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // Copied by length before the unref, which may free the bytes.
  std::string secret(bytes, length);
  secret_value_unref(value);
  return secret;
}

std::expected<void, Error> SecretServiceStore::write(const std::string& service, const std::string& account,
                                                     const std::string& secret) {
  GError* raw = nullptr;
  const std::string label = "Pelorin: " + service;
  // An item with the same service and account in the default keyring is updated, not duplicated.
  // The closing nullptr ends the attribute pairs.
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
                                 "service", service.c_str(), "account", account.c_str(), nullptr);
  const ErrorPtr error(raw);
  if (!stored || error) return std::unexpected(unavailable("store", error.get()));
  return {};
}

std::expected<void, Error> SecretServiceStore::remove(const std::string& service, const std::string& account) {
  GError* raw = nullptr;
  // The result is not looked at: it is also false when nothing matched, and removing a missing
  // item has to succeed. Only an error counts as failure.
  secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  const ErrorPtr error(raw);
  if (error) return std::unexpected(unavailable("clear", error.get()));
  return {};
}

}  // namespace pelorin::keychain
