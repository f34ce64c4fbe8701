#pragma once
// How the per-application monitor turns its sources into mix-strip rows: the
// driver's client records when there are any, else the running applications
// that are on the list of known audio applications.
#include <array>
#include <string_view>
#include <vector>

#include "AudioApp.h"
#include "DriverClientFile.h"
#include "Workspace.h"

namespace pelorin::audio {

inline constexpr std::string_view kOwnBundleID = "com.brennick.pelorin";

inline constexpr std::array<std::string_view, 25> kKnownAudioBundles = {
    "com.apple.Music",       "com.spotify.client",      "com.apple.Safari",
    "com.google.Chrome",     "org.mozilla.firefox",     "com.brave.Browser",
    "com.apple.TV",          "com.tidal.desktop",       "com.amazon.music",
    "com.apple.podcasts",    "tv.plex.plexamp",         "com.apple.AppStore",
    "us.zoom.xos",           "com.microsoft.teams2",    "com.discord.Discord",
    "com.hnc.Discord",       "com.slack.Slack",         "com.valvesoftware.steam",
    "tv.twitch.TwitchDesktop", "io.mpv",                "org.videolan.vlc",
    "com.colliderli.iina",   "com.apple.QuickTimePlayerX", "com.whatsapp.WhatsApp.macos",
    "org.telegram.Telegram",
};

// Clients that are the system's own plumbing (or this program), never rows.
bool isExcludedClientName(std::string_view name);

// Far more applications than play at once; the mix strip shows the first ones.
inline constexpr std::size_t kMaxClientRows = 32;

// Rows for the client records, in file order: excluded and unnamed clients
// dropped, the running application of each process giving name and icon,
// only the first row of each bundle identifier kept, and no more than
// kMaxClientRows rows, so a file full of clients costs each refresh little.
std::vector<AudioApp> appsFromClients(const std::vector<DriverClientRecord>& records,
                                      const workspace::Workspace& workspace);

// Rows for the running applications on the known list, in the workspace's order.
std::vector<AudioApp> appsFromRunningApplications(const std::vector<workspace::RunningApplication>& running);

}  // namespace pelorin::audio
