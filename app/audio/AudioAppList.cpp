/*
 * Filters two kinds of source into mix-strip rows. Driver client records pass an exclusion test,
 * lose duplicates and carry live levels; running applications pass an allow-list and keep the
 * default levels of AudioApp. Both functions keep no state and preserve the order of their input.
 */
#include "AudioAppList.h"

#include <algorithm>
#include <unordered_set>

namespace pelorin::audio {
namespace {

constexpr std::array<std::string_view, 18> kExcludedNames = {
    "com.brennick.pelorin", "coreaudiod",        "Core-Audio",         "loginwindow",
    "PowerChime",           "mediaremoted",      "avconferenced",      "controlcenter",
    "Sound-Settings",       "audiomxd",          "CoreSpeech",         "arkaudiod",
    "accessibility",        "universalaccessd",  "WebKit.GPU",         "TelephonyUtilities",
    "ContinuityCapture",    "systemsoundserverd",
};

}  // namespace

bool isExcludedClientName(std::string_view name) {
  // Only the ending counts here: "x.helper" is excluded, "x.helper.y" is not. The list below
  // matches anywhere in the name and minds case, so "WebKit.GPU" also catches
  // "com.apple.WebKit.GPU".
  if (name.ends_with(".helper")) return true;
  return std::any_of(kExcludedNames.begin(), kExcludedNames.end(),
                     [&](std::string_view excluded) { return name.find(excluded) != std::string_view::npos; });
}

std::vector<AudioApp> appsFromClients(const std::vector<DriverClientRecord>& records,
                                      const workspace::Workspace& workspace) {
  std::vector<AudioApp> apps;
  std::unordered_set<std::string> seen;
  for (const DriverClientRecord& r : records) {
    // The limit counts rows kept, not records read, so excluded clients do not use it up.
    if (apps.size() == kMaxClientRows) break;
    if (r.name.empty() || isExcludedClientName(r.name)) continue;
    if (!seen.insert(r.name).second) continue;
    // A process ID of zero or less is not looked up; the row then shows the client name and has no
    // icon.
    const auto running = r.processID > 0 ? workspace.application(r.processID) : std::nullopt;
    AudioApp app;
    // Client 7 named "org.videolan.vlc" gets the id "org.videolan.vlc-7".
    app.id = r.name + "-" + std::to_string(r.clientID);
    app.name = running && running->localizedName ? *running->localizedName : r.name;
    if (running) app.icon = running->iconName;
    app.bundleID = r.name;
    app.clientID = r.clientID;
    app.volume = r.volume;
    app.peak = r.peak;
    app.muted = r.muted != 0;
    apps.push_back(std::move(app));
  }
  return apps;
}

std::vector<AudioApp> appsFromRunningApplications(const std::vector<workspace::RunningApplication>& running) {
  std::vector<AudioApp> apps;
  for (const auto& app : running) {
    // An application without a bundle identifier could not be matched to the list, so it is passed
    // over.
    if (!app.bundleIdentifier || app.isTerminated || *app.bundleIdentifier == kOwnBundleID) continue;
    const std::string& bundle = *app.bundleIdentifier;
    if (std::find(kKnownAudioBundles.begin(), kKnownAudioBundles.end(), bundle) == kKnownAudioBundles.end()) continue;
    AudioApp row;
    row.id = bundle;
    row.bundleID = bundle;
    row.name = app.localizedName.value_or(bundle);
    row.icon = app.iconName;
    apps.push_back(std::move(row));
  }
  return apps;
}

}  // namespace pelorin::audio
