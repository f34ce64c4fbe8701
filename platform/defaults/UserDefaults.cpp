// Typed user defaults kept as one JSON object per domain.
#include "UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace pelorin::defaults {

namespace fs = std::filesystem;

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) {
  const std::lock_guard lock(mutex_);
  loadLocked();
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults store(standardFile());
  return store;
}

fs::path UserDefaults::standardFile() {
  fs::path base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".config";
  } else {
    base = fs::temp_directory_path();
  }
  return base / "Pelorin" / (std::string(kDomain) + ".json");
}

bool UserDefaults::boolValue(const std::string& key, bool fallback) const {
  const auto v = value(key);
  return v && std::holds_alternative<bool>(*v) ? std::get<bool>(*v) : fallback;
}

std::string UserDefaults::text(const std::string& key, const std::string& fallback) const {
  const auto v = value(key);
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : fallback;
}

double UserDefaults::number(const std::string& key, double fallback) const {
  const auto v = value(key);
  return v && std::holds_alternative<double>(*v) ? std::get<double>(*v) : fallback;
}

std::optional<Value> UserDefaults::value(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool UserDefaults::contains(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void UserDefaults::set(const std::string& key, bool value) {
  const std::lock_guard lock(mutex_);
  values_[key] = value;
  saveLocked();
}

void UserDefaults::set(const std::string& key, const std::string& value) {
  const std::lock_guard lock(mutex_);
  values_[key] = value;
  saveLocked();
}

void UserDefaults::set(const std::string& key, double value) {
  if (!std::isfinite(value)) return;  // JSON has no form for it
  const std::lock_guard lock(mutex_);
  values_[key] = value;
  saveLocked();
}

void UserDefaults::remove(const std::string& key) {
  const std::lock_guard lock(mutex_);
  if (values_.erase(key) > 0) saveLocked();
}

void UserDefaults::removeDomain() {
  const std::lock_guard lock(mutex_);
  values_.clear();
  std::error_code ignored;
  fs::remove(file_, ignored);
}

void UserDefaults::reload() {
  const std::lock_guard lock(mutex_);
  loadLocked();
}

void UserDefaults::loadLocked() {
  values_.clear();
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  const auto json = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return;
  for (const auto& [key, item] : json.items()) {
    if (item.is_boolean()) {
      values_[key] = item.get<bool>();
    } else if (item.is_string()) {
      values_[key] = item.get<std::string>();
    } else if (item.is_number()) {
      values_[key] = item.get<double>();
    }
    // Other JSON types were never written by this store: skipped.
  }
}

void UserDefaults::saveLocked() const {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, v] : values_) {
    std::visit([&](const auto& x) { json[key] = x; }, v);
  }
  // Invalid UTF-8 in a text cannot be written as JSON: replace it rather
  // than lose the whole store.
  const std::string body = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  fs::path temp = file_;
  temp += ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << body;
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, file_, ec);
  if (ec) fs::remove(temp, ec);
}

}  // namespace pelorin::defaults
