/*
 * Finds an application by walking a constant table and comparing process names exactly. An
 * application may have several rows, one for each name its process can show, and these rows share
 * a bundle identifier, so a caller that groups by it sees one application. Process names that the
 * kernel cuts to 15 bytes are listed both cut and in full, because the caller may pass either
 * form. A new row also needs the array's size raised, or the table does not compile.
 */
#include "KnownApplications.h"

#include <array>

namespace pelorin::workspace {
namespace {

// The desktop's own players stand in for the platform's: the music player,
// the video player, the podcast player, the web browser and the app store.
constexpr std::array<KnownApplication, 30> kTable = {{
    {"pelorin", "com.brennick.pelorin", "Pelorin", "pelorin"},
    {"spotify", "com.spotify.client", "Spotify", "spotify-client"},
    {"firefox", "org.mozilla.firefox", "Firefox", "firefox"},
    {"firefox-esr", "org.mozilla.firefox", "Firefox", "firefox-esr"},
    {"chrome", "com.google.Chrome", "Google Chrome", "google-chrome"},
    {"google-chrome", "com.google.Chrome", "Google Chrome", "google-chrome"},
    {"brave", "com.brave.Browser", "Brave", "brave-browser"},
    {"brave-browser", "com.brave.Browser", "Brave", "brave-browser"},
    {"tidal-hifi", "com.tidal.desktop", "TIDAL", "tidal-hifi"},
    {"plexamp", "tv.plex.plexamp", "Plexamp", "plexamp"},
    {"zoom", "us.zoom.xos", "Zoom", "Zoom"},
    {"teams", "com.microsoft.teams2", "Microsoft Teams", "teams"},
    {"teams-for-linux", "com.microsoft.teams2", "Microsoft Teams", "teams-for-linux"},
    {"Discord", "com.discord.Discord", "Discord", "discord"},
    {"discord", "com.discord.Discord", "Discord", "discord"},
    {"slack", "com.slack.Slack", "Slack", "slack"},
    {"steam", "com.valvesoftware.steam", "Steam", "steam"},
    {"mpv", "io.mpv", "mpv", "mpv"},
    {"vlc", "org.videolan.vlc", "VLC", "vlc"},
    {"telegram-deskto", "org.telegram.Telegram", "Telegram", "telegram"},  // comm keeps 15 bytes
    {"telegram-desktop", "org.telegram.Telegram", "Telegram", "telegram"},
    {"Telegram", "org.telegram.Telegram", "Telegram", "telegram"},
    {"whatsapp-for-li", "com.whatsapp.WhatsApp.macos", "WhatsApp", "whatsapp"},
    {"whatsapp-for-linux", "com.whatsapp.WhatsApp.macos", "WhatsApp", "whatsapp"},
    {"rhythmbox", "com.apple.Music", "Rhythmbox", "rhythmbox"},
    {"totem", "com.apple.QuickTimePlayerX", "Videos", "totem"},
    {"gnome-podcasts", "com.apple.podcasts", "Podcasts", "gnome-podcasts"},
    {"epiphany", "com.apple.Safari", "Web", "epiphany"},
    {"gnome-software", "com.apple.AppStore", "Software", "gnome-software"},
    {"celluloid", "com.colliderli.iina", "Celluloid", "celluloid"},
}};

}  // namespace

// Case counts, and a longer name does not match the row of its beginning, so each variant needs a
// row. The returned copy holds views of string literals, which stay valid for the whole run.
std::optional<KnownApplication> knownApplication(std::string_view processName) {
  // No process name appears twice, so the order of rows does not matter now; a repeated name would
  // hide the later row.
  for (const KnownApplication& app : kTable)
    if (app.processName == processName) return app;
  // ProcessWorkspace treats this as a normal answer: it tries the command line's program name
  // next, then lists the process without an identifier.
  return std::nullopt;
}

}  // namespace pelorin::workspace
