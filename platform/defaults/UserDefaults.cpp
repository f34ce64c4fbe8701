// Typed user defaults kept as one JSON object per domain.
#include "UserDefaults.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "core/StoreFile.h"
#include "queue/DispatchQueue.h"

namespace pelorin::defaults {

namespace fs = std::filesystem;

// An empty `write` selects the store writer with owner-only permissions. The file is read right
// here, so values are available as soon as the object exists.
UserDefaults::UserDefaults(fs::path file, WriteFile write)
    : file_(std::move(file)),
      write_(write ? std::move(write) : WriteFile([](const fs::path& path, std::string_view bytes) {
        return files::writeStoreFile(path, bytes, files::Access::ownerOnly);
      })) {
  const std::lock_guard lock(mutex_);
  loadLocked();
}

UserDefaults::~UserDefaults() {
  // The queue runs what was posted before it stops.
  std::unique_ptr<DispatchQueue> writer;
  {
    const std::lock_guard lock(mutex_);
    // The queue is taken out under the lock but destroyed outside it: a save() still queued needs
    // the mutex, and waiting for it with the mutex held would deadlock.
    writer = std::move(writer_);
  }
  writer.reset();
}

UserDefaults& UserDefaults::standard() {
  static UserDefaults store(standardFile());
  return store;
}

fs::path UserDefaults::standardFile() {
  fs::path base;
  // A relative XDG_CONFIG_HOME is ignored; the XDG rules call for an absolute path.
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
  // A value stored with another type counts as absent: the text "true" read as a bool gives the
  // fallback. text() and number() do the same.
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
  // Returns a copy, so the caller holds nothing that a later set() on another thread could change.
  return it->second;
}

bool UserDefaults::contains(const std::string& key) const {
  const std::lock_guard lock(mutex_);
  return values_.contains(key);
}

void UserDefaults::set(const std::string& key, bool value) {
  const std::lock_guard lock(mutex_);
  // Readers see the new value as soon as the lock is free; the file follows later from the queue.
  values_[key] = value;
  scheduleSaveLocked();
}

void UserDefaults::set(const std::string& key, const std::string& value) {
  const std::lock_guard lock(mutex_);
  values_[key] = value;
  scheduleSaveLocked();
}

void UserDefaults::set(const std::string& key, double value) {
  // A refused value leaves the earlier one in place and queues no write.
  if (!std::isfinite(value)) return;  // JSON has no form for it
  const std::lock_guard lock(mutex_);
  values_[key] = value;
  scheduleSaveLocked();
}

void UserDefaults::remove(const std::string& key) {
  const std::lock_guard lock(mutex_);
  // Removing an unknown key changes nothing, so no write is queued.
  if (values_.erase(key) > 0) scheduleSaveLocked();
}

void UserDefaults::removeDomain() {
  DispatchQueue* writer = nullptr;
  {
    const std::lock_guard lock(mutex_);
    values_.clear();
    savePending_ = false;  // a write still queued finds nothing to do
    // Only the pointer is taken under the lock. sync() must run without it, since a save() ahead
    // in the queue locks the mutex.
    writer = &writerLocked();
  }
  // After every write queued before it, so none of them brings the file back.
  writer->sync([this] {
    std::error_code ignored;
    // A file that was never written is no error here.
    fs::remove(file_, ignored);
  });
}

void UserDefaults::synchronize() {
  DispatchQueue* writer = nullptr;
  {
    const std::lock_guard lock(mutex_);
    writer = writer_.get();
  }
  // The empty job is a barrier: once it has run, the writes queued before it are done. Without a
  // writer, no write was ever queued.
  if (writer) writer->sync([] {});
}

void UserDefaults::reload() {
  // Pending changes must reach the file first, or loading would replace them with older content.
  synchronize();
  const std::lock_guard lock(mutex_);
  loadLocked();
}

// The caller holds the mutex, as for each method ending in Locked. A missing, oversized or
// malformed file leaves the store empty.
void UserDefaults::loadLocked() {
  values_.clear();
  const auto bytes = files::readStoreFile(file_, kMaxFileBytes);
  if (!bytes) return;
  try {
    // With exceptions off, a syntax error gives a discarded value, which fails the object test
    // below.
    const auto json = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return;
    for (const auto& [key, item] : json.items()) {
      if (item.is_boolean()) {
        values_[key] = item.get<bool>();
      } else if (item.is_string()) {
        values_[key] = item.get<std::string>();
      } else if (item.is_number()) {
        // Whole numbers become doubles too, because number() looks for nothing else: 3 loads as
        // 3.0.
        values_[key] = item.get<double>();
      }
      // Other JSON types were never written by this store: skipped.
    }
  } catch (...) {
    values_.clear();  // whatever went wrong, the store loads as empty
  }
}

DispatchQueue& UserDefaults::writerLocked() {
  // Created at the first change, so a store that is only read never has a queue.
  if (!writer_) writer_ = std::make_unique<DispatchQueue>("UserDefaults");
  return *writer_;
}

void UserDefaults::scheduleSaveLocked() {
  // Several changes made before the queued job runs end in a single write with the latest values.
  if (savePending_) return;  // the queued write will take this change too
  savePending_ = true;
  writerLocked().post([this] { save(); });
}

void UserDefaults::save() {
  std::string body;
  {
    const std::lock_guard lock(mutex_);
    if (!savePending_) return;
    // Cleared under the same lock that copies the values. A change made before this point is in
    // the copy, and a later one finds the flag down and queues another write.
    savePending_ = false;
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, v] : values_) {
      // Each value keeps its own JSON type, which loadLocked() uses to restore it.
      std::visit([&](const auto& x) { json[key] = x; }, v);
    }
    // Invalid UTF-8 in a text cannot be written as JSON: replace it rather
    // than lose the whole store.
    body = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  std::error_code ignored;
  // From here on the mutex is free, so a slow disk does not hold up readers or setters. The folder
  // is made first because writeStoreFile() does not create it.
  fs::create_directories(file_.parent_path(), ignored);
  (void)write_(file_, body);
}

}  // namespace pelorin::defaults
