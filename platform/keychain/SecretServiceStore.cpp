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

std::expected<std::string, Error> SecretServiceStore::read(const std::string& service, const std::string& account) {
  GError* raw = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &raw, "service", service.c_str(), "account",
                                              account.c_str(), nullptr);
  const ErrorPtr error(raw);
  if (error) return std::unexpected(unavailable("lookup", error.get()));
  if (!secret) return std::unexpected(Error::notFound);
  std::string value(secret);
  secret_password_free(secret);
  return value;
}

std::expected<void, Error> SecretServiceStore::write(const std::string& service, const std::string& account,
                                                     const std::string& secret) {
  GError* raw = nullptr;
  const std::string label = "Pelorin: " + service;
  const gboolean stored =
      secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &raw,
                                 "service", service.c_str(), "account", account.c_str(), nullptr);
  const ErrorPtr error(raw);
  if (!stored || error) return std::unexpected(unavailable("store", error.get()));
  return {};
}

std::expected<void, Error> SecretServiceStore::remove(const std::string& service, const std::string& account) {
  GError* raw = nullptr;
  secret_password_clear_sync(schema(), nullptr, &raw, "service", service.c_str(), "account", account.c_str(),
                             nullptr);
  const ErrorPtr error(raw);
  if (error) return std::unexpected(unavailable("clear", error.get()));
  return {};
}

}  // namespace pelorin::keychain
