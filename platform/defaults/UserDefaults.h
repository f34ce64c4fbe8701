#pragma once
// The program's user defaults: a small typed key-value store kept as one JSON
// file under the XDG config folder. Booleans, texts and numbers keep their
// types, so a value stored under a key with another type reads as the
// caller's default. Writes are best effort: the value in memory always
// changes, and the file is replaced atomically (temporary file + rename), so
// a failed or interrupted write never leaves a half-written store behind.
// An unreadable or malformed file loads as an empty store.
//
// Thread-safe: every call takes the store's own lock.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace pelorin::defaults {

using Value = std::variant<bool, std::string, double>;

class UserDefaults {
 public:
  // The program's domain when nothing else names one.
  static constexpr const char* kDomain = "com.brennick.pelorin";

  // Loads the store kept in `file` (missing or unreadable: empty).
  explicit UserDefaults(std::filesystem::path file);

  // The process-wide store: `standardFile()`, created on first use.
  static UserDefaults& standard();
  // $XDG_CONFIG_HOME (else ~/.config) / "Pelorin" / "<kDomain>.json".
  static std::filesystem::path standardFile();

  const std::filesystem::path& file() const { return file_; }

  // Typed reads: the stored value when it has the asked type, else `fallback`.
  bool boolValue(const std::string& key, bool fallback) const;
  std::string text(const std::string& key, const std::string& fallback = {}) const;
  double number(const std::string& key, double fallback) const;

  std::optional<Value> value(const std::string& key) const;
  bool contains(const std::string& key) const;

  // Stores and writes the file. A non-finite number is not stored.
  void set(const std::string& key, bool value);
  void set(const std::string& key, const std::string& value);
  void set(const std::string& key, const char* value) { set(key, std::string(value)); }
  void set(const std::string& key, double value);
  void remove(const std::string& key);

  // Forgets every key and deletes the file: the whole domain is gone.
  void removeDomain();

  // Re-reads the file, dropping values that were never written out.
  void reload();

 private:
  void saveLocked() const;
  void loadLocked();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
};

}  // namespace pelorin::defaults
