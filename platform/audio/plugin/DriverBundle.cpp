/*
 * Turns a bundle folder into a checked DriverBundle. The property list is read into memory under a
 * size limit, parsed into a tree, and searched for the executable's name and the factory
 * function's name. The factory is found in two steps: the plug-in type's UUID leads to an array of
 * factory UUIDs, and a factory UUID leads to a function name. Failures come back as text; the
 * library itself is neither opened nor looked for here.
 */
#include "DriverBundle.h"

#include <plist/plist.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "PluginInterface.h"

namespace pelorin::sim {
namespace {

constexpr std::uintmax_t kMaxPlistBytes = 1 << 20;

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Copies the text, so the result outlives the parsed tree. A null node counts as no string, which
// lets callers pass a failed lookup straight in.
std::optional<std::string> stringValue(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* chars = plist_get_string_ptr(node, &length);
  if (!chars) return std::nullopt;
  return std::string(chars, length);
}

bool sameUUID(const std::string& text, const cf::UUIDBytes& uuid) {
  const auto parsed = cf::uuidBytesFromString(text);
  return parsed && *parsed == uuid;
}

// The value of the dictionary entry whose key is the UUID `uuid`, in any case.
plist_t entryForUUID(plist_t dict, const cf::UUIDBytes& uuid) {
  if (!dict || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  plist_t found = nullptr;
  // A null key marks the end of the walk. Each key is a copy to be freed here, while the value
  // still belongs to the dictionary, so it stays usable after the iterator is gone.
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key) break;
    const bool match = sameUUID(key, uuid);
    std::free(key);
    if (match) {
      found = value;
      break;
    }
  }
  std::free(iter);
  return found;
}

// The first factory listed for the plug-in type that names a function.
std::expected<std::string, std::string> factoryFor(plist_t root) {
  plist_t factoryIds = entryForUUID(plist_dict_get_item(root, plugin::kPlistTypesKey), plugin::kPlugInTypeUUID);
  if (!factoryIds || plist_get_node_type(factoryIds) != PLIST_ARRAY)
    return std::unexpected("no factory registered for the audio-server plug-in type");
  plist_t factories = plist_dict_get_item(root, plugin::kPlistFactoriesKey);
  for (std::uint32_t i = 0; i < plist_array_get_size(factoryIds); ++i) {
    const auto id = stringValue(plist_array_get_item(factoryIds, i));
    const auto uuid = id ? cf::uuidBytesFromString(*id) : std::nullopt;
    // A malformed id is passed over, not fatal: for a list of a bad id, then A without a name,
    // then B with one, B's function is returned.
    if (!uuid) continue;
    if (auto name = stringValue(entryForUUID(factories, *uuid)); name && !name->empty()) return *name;
  }
  return std::unexpected("the plug-in type's factory has no function name");
}

std::expected<std::string, std::string> readFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected("cannot read " + path.string() + ": " + error.message());
  // Checked before any byte is read; exactly 1 << 20 = 1048576 bytes still passes.
  if (size > kMaxPlistBytes) return std::unexpected(path.string() + " is too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that fails to open leaves the fail bit set without end-of-file, and is caught here.
  if (!in && !in.eof()) return std::unexpected("cannot read " + path.string());
  return bytes;
}

}  // namespace

std::expected<DriverBundle, std::string> DriverBundle::read(const std::filesystem::path& bundlePath) {
  const auto plistPath = bundlePath / "Contents" / "Info.plist";
  const auto bytes = readFile(plistPath);
  if (!bytes) return std::unexpected(bytes.error());
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()), &parsed);
  // Owns the tree before the first check, so each return below frees it.
  const PlistPtr root(parsed);
  if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
    return std::unexpected(plistPath.string() + " is not a property-list dictionary");

  const auto executable = stringValue(plist_dict_get_item(parsed, plugin::kPlistExecutableKey));
  // The name becomes the last part of a path, so it must not climb out of the executable folder or
  // name the folder itself.
  if (!executable || executable->empty() || *executable == "." || *executable == ".." ||
      executable->find('/') != std::string::npos)
    return std::unexpected("the bundle names no usable executable");
  auto factory = factoryFor(parsed);
  if (!factory) return std::unexpected(factory.error());

  DriverBundle bundle;
  bundle.bundlePath = bundlePath;
  bundle.executablePath = bundlePath / "Contents" / plugin::kBundleExecutableFolder / *executable;
  bundle.factoryName = std::move(*factory);
  bundle.shortVersion = stringValue(plist_dict_get_item(parsed, plugin::kPlistShortVersionKey)).value_or("");
  return bundle;
}

}  // namespace pelorin::sim
