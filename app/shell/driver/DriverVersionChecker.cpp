// Comparing the installed and the shipped driver versions.
#include "DriverVersionChecker.h"

#include <plist/plist.h>

#include <QPointer>
#include <cctype>

#include "core/StoreFile.h"

namespace pelorin::shell {

namespace {
// Far more than a bundle's description holds.
constexpr std::size_t kMaxInfoBytes = 1 << 20;
}  // namespace

// Gives no version when the description cannot be read or parsed, its root is not a dictionary, or
// the key is missing or not a string.
std::optional<std::string> bundleShortVersion(const std::filesystem::path& bundle) {
  // The installed bundle is outside input: a FIFO or an endless device at
  // its description must neither hang the start nor fill the memory.
  const auto bytes = files::readStoreFile(bundle / "Contents" / "Info.plist", kMaxInfoBytes);
  if (!bytes) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  if (!root) return std::nullopt;
  std::optional<std::string> version;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, "CFBundleShortVersionString");
    if (node && plist_get_node_type(node) == PLIST_STRING) {
      char* text = nullptr;
      // The library allocates this text for the caller, so it is copied into version and then
      // freed. The node itself belongs to root and goes with plist_free().
      plist_get_string_val(node, &text);
      if (text) version = text;
      free(text);
    }
  }
  plist_free(root);
  return version;
}

// Walks both strings in step, taking a whole digit run at a time when both sides have one. For
// "1.0.9" and "1.0.10" the last runs are 9 and 10: one digit against two gives -1.
int compareVersions(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Compare the runs by value: skip leading zeros, then length, then digits.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      // The last digit of a run is kept, so "00" and "0" both shrink to "0" and compare equal.
      // Runs are never converted to integers, so a very long one cannot overflow.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (const int c = a.compare(si, ei - si, b, sj, ej - sj); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  // Leftover text makes the longer string newer: "1.0" orders before "1.0.0".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

// This first check emits needsUpdateChanged before any caller can connect to it, so read
// needsUpdate() for the initial state.
DriverVersionChecker::DriverVersionChecker(DriverManager& manager, QObject* parent)
    : QObject(parent), manager_(manager) {
  checkForUpdate();
}

std::optional<std::string> DriverVersionChecker::installedVersion() const {
  return bundleShortVersion(manager_.driverInstallPath());
}

std::optional<std::string> DriverVersionChecker::bundledVersion() const {
  if (!manager_.bundledDriverPath()) return std::nullopt;
  return bundleShortVersion(*manager_.bundledDriverPath());
}

void DriverVersionChecker::checkForUpdate() {
  const auto installed = installedVersion();
  const auto bundled = bundledVersion();
  bool update = false;
  if (installed && bundled) {
    update = compareVersions(*installed, *bundled) < 0;
  } else {
    std::error_code ec;
    // Reached when at least one version is missing. Only an installed path that exists without a
    // readable version, beside a readable shipped one, asks for an update.
    update = std::filesystem::exists(manager_.driverInstallPath(), ec) && bundled && !installed;
  }
  needsUpdate_ = update;
  // Emitted after each check, even when the value has not changed.
  emit needsUpdateChanged(update);
}

void DriverVersionChecker::updateDriver(std::function<void(DriverInstallResult)> completion) {
  // Success arrives after a delay in which this object may be destroyed. The QPointer then reads
  // null and the recheck is skipped, but the completion still runs.
  QPointer<DriverVersionChecker> weak(this);
  manager_.installDriver([weak, completion = std::move(completion)](DriverInstallResult result) {
    if (result && weak) weak->checkForUpdate();
    if (completion) completion(std::move(result));
  });
}

}  // namespace pelorin::shell
