#pragma once
// The program's user defaults: a small typed key-value store kept as one JSON
// file under the XDG config folder. Booleans, texts and numbers keep their
// types, so a value stored under a key with another type reads as the
// caller's default. Writes are best effort: the value in memory always
// changes at once, and the file is written on a background thread of the
// store's own (a slow disk never holds the caller), replaced in one step
// (temporary file + rename), so a failed or interrupted write never leaves
// a half-written store behind. A store that is a symbolic link is written
// through to the file it names. The file is kept readable by its owner only:
// without a keychain it holds the control-API token.
//
// Only a regular file of at most kMaxFileBytes is read, opened without
// blocking; anything else (a folder, a FIFO, a device, a huge or malformed
// file) loads as an empty store and is never written over unless it is a
// regular file. Loading never throws.
//
// Thread-safe: every call takes the store's own lock.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace pelorin {
class DispatchQueue;
}

namespace pelorin::defaults {

using Value = std::variant<bool, std::string, double>;

class UserDefaults {
 public:
  // The program's domain when nothing else names one.
  static constexpr const char* kDomain = "com.brennick.pelorin";
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  // How the background thread puts a store's text into its file.
  using WriteFile = std::function<std::expected<void, std::string>(const std::filesystem::path&, std::string_view)>;

  // Loads the store kept in `file` (missing or unreadable: empty). Without
  // `write`, files::writeStoreFile, owner-only.
  explicit UserDefaults(std::filesystem::path file, WriteFile write = {});
  // Writes what is still pending, then returns.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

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

  // Stores the value and has the file written in the background. A
  // non-finite number is not stored.
  void set(const std::string& key, bool value);
  void set(const std::string& key, const std::string& value);
  void set(const std::string& key, const char* value) { set(key, std::string(value)); }
  void set(const std::string& key, double value);
  void remove(const std::string& key);

  // Forgets every key and deletes the file (a link at the store's path is
  // removed, not the file it names); returns once the file is gone.
  void removeDomain();

  // Returns once every change made so far is in the file (or failed).
  void synchronize();

  // Re-reads the file, dropping values that were never written out.
  void reload();

 private:
  void scheduleSaveLocked();
  void save();
  void loadLocked();
  DispatchQueue& writerLocked();

  std::filesystem::path file_;
  WriteFile write_;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  bool savePending_ = false;
  std::unique_ptr<DispatchQueue> writer_;  // created with the first write
};

}  // namespace pelorin::defaults
