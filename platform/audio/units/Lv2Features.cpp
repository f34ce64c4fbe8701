#include "Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <deque>
#include <mutex>
#include <unordered_map>

namespace pelorin::units {
namespace {

// URIDs are never forgotten, so unmap can hand out stable pointers.
struct UridTable {
  std::mutex mutex;
  std::unordered_map<std::string, LV2_URID> ids;
  std::deque<std::string> uris;  // URID n is uris[n - 1]
};

UridTable& table() {
  static UridTable t;
  return t;
}

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) { return Lv2Features::map(uri); }

const char* unmapUrid(LV2_URID_Unmap_Handle, LV2_URID urid) {
  auto& t = table();
  std::lock_guard guard(t.mutex);
  return urid >= 1 && urid <= t.uris.size() ? t.uris[urid - 1].c_str() : nullptr;
}

}  // namespace

LV2_URID Lv2Features::map(const char* uri) {
  if (!uri) return 0;
  auto& t = table();
  std::lock_guard guard(t.mutex);
  auto [it, added] = t.ids.try_emplace(uri, static_cast<LV2_URID>(t.uris.size() + 1));
  if (added) t.uris.emplace_back(uri);
  return it->second;
}

// Besides the features handed over, two promises this host keeps: it never
// runs a plug-in in place (inputs and outputs are separate buffers) and it
// runs every plug-in live, on the render thread.
bool Lv2Features::supports(const std::string& uri) {
  return uri == LV2_URID__map || uri == LV2_URID__unmap || uri == LV2_BUF_SIZE__boundedBlockLength ||
         uri == LV2_OPTIONS__options || uri == LV2_CORE__inPlaceBroken || uri == LV2_CORE__isLive;
}

Lv2Features::Lv2Features(std::int32_t maxBlockLength) : maxBlock_(maxBlockLength) {
  map_ = {nullptr, mapUri};
  unmap_ = {nullptr, unmapUrid};
  const LV2_URID intType = map(LV2_ATOM__Int);
  options_[0] = {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), intType, &minBlock_};
  options_[1] = {LV2_OPTIONS_INSTANCE, 0, map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), intType, &maxBlock_};
  options_[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
  mapFeature_ = {LV2_URID__map, &map_};
  unmapFeature_ = {LV2_URID__unmap, &unmap_};
  boundedFeature_ = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
  optionsFeature_ = {LV2_OPTIONS__options, options_};
  list_[0] = &mapFeature_;
  list_[1] = &unmapFeature_;
  list_[2] = &boundedFeature_;
  list_[3] = &optionsFeature_;
  list_[4] = nullptr;
}

}  // namespace pelorin::units
