/*
 * Checks how the list of applications is built from its two sources: the client records the driver
 * writes, and the running applications used as a fallback. Client records pass a name filter, lose
 * empty and repeated names, and take a display name and icon from a matching running application,
 * up to a fixed number of rows. The fallback keeps only known applications that are still running
 * and gives them default levels. The functions get all their input as arguments, with a fake
 * workspace standing in for the desktop, so no test depends on what is installed or running.
 */
#include "AudioAppList.h"

#include <gtest/gtest.h>

#include <map>
#include "FakeWorkspace.h"

namespace pelorin::audio {
namespace {

using workspace::RunningApplication;

using testing::FakeWorkspace;

// The levels 0.8 and 0.3 differ from the fallback's 1.0 and 0.0, so a row shows whether they came
// from the record. The last field is the mute flag, 0 for not muted.
DriverClientRecord client(std::uint32_t id, std::string name, std::int32_t pid = 0) {
  return {id, pid, std::move(name), 0.8f, 0.3f, 0};
}

TEST(AudioAppList, ExcludedNames) {
  // The two lists mark the edges of the matching: "CoreSpeech" counts anywhere in a name,
  // ".helper" only at its end, and case matters, so "corespeech" and "Coreaudiod" are kept.
  for (const char* name : {"coreaudiod", "com.apple.CoreSpeech.x", "xCoreSpeech", "com.foo.helper",
                           "com.brennick.pelorin", "com.apple.WebKit.GPU"})
    EXPECT_TRUE(isExcludedClientName(name)) << name;
  for (const char* name : {"com.spotify.client", "corespeech", "com.foo.helper2", "Coreaudiod"})
    EXPECT_FALSE(isExcludedClientName(name)) << name;
}

TEST(AudioAppList, ClientRowsDropExcludedEmptyAndDuplicateNames) {
  FakeWorkspace ws;
  ws.apps = {{.processIdentifier = 70, .bundleIdentifier = "com.spotify.client", .localizedName = "Spotify",
              .iconName = "spotify-client"}};
  auto muted = client(3, "org.videolan.vlc");
  // Neither 0 nor 1: a nonzero value in the record must come out as muted.
  muted.muted = 5;
  // Six records give two rows. Record 8 has no name, 1 and 2 are excluded, and 9 repeats the name
  // of 7, where the first one wins. The surviving rows keep the order of the records.
  const auto rows = appsFromClients({client(7, "com.spotify.client", 70), client(8, ""), client(9, "com.spotify.client"),
                                     client(1, "coreaudiod"), client(2, "x.helper"), muted},
                                    ws);
  ASSERT_EQ(rows.size(), 2u);
  // The row's identifier joins the client name and the client number, here "com.spotify.client-7",
  // while the display name and icon come from the running application.
  EXPECT_EQ(rows[0], (AudioApp{"com.spotify.client-7", "Spotify", "spotify-client", "com.spotify.client", 7, 0.8f,
                               0.3f, false}));
  EXPECT_EQ(rows[1].id, "org.videolan.vlc-3");
  EXPECT_EQ(rows[1].name, "org.videolan.vlc");  // no running application: the record's name
  EXPECT_FALSE(rows[1].icon.has_value());
  EXPECT_TRUE(rows[1].muted);
}

TEST(AudioAppList, AFileFullOfClientsGivesTheFirstRowsOnly) {
  FakeWorkspace ws;
  std::vector<DriverClientRecord> records;
  // Client numbers start at 1 and follow the index, so row `i` must hold client `i + 1` if the
  // first records are kept in order.
  for (std::uint32_t i = 0; i < 1024; ++i) records.push_back(client(i + 1, "org.example.player" + std::to_string(i)));
  const auto rows = appsFromClients(records, ws);
  ASSERT_EQ(rows.size(), kMaxClientRows);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].clientID, i + 1);
  // Skipped records take no room: excluded names come first here.
  records.insert(records.begin(), 40, client(9999, "coreaudiod"));
  EXPECT_EQ(appsFromClients(records, ws).front().clientID, 1u);
  EXPECT_EQ(appsFromClients(records, ws).size(), kMaxClientRows);
}

TEST(AudioAppList, FallbackListsKnownRunningApplications) {
  const std::vector<RunningApplication> running = {
      {.processIdentifier = 1, .bundleIdentifier = "com.apple.Music", .localizedName = "Rhythmbox"},
      {.processIdentifier = 2, .bundleIdentifier = std::nullopt, .localizedName = "bash"},
      {.processIdentifier = 3, .bundleIdentifier = "com.brennick.pelorin", .localizedName = "Pelorin"},
      {.processIdentifier = 4, .bundleIdentifier = "org.example.editor", .localizedName = "Editor"},
      {.processIdentifier = 5, .bundleIdentifier = "com.spotify.client", .isTerminated = true},
      {.processIdentifier = 6, .bundleIdentifier = "org.mozilla.firefox"},
  };
  // Two of six remain: 2 has no bundle identifier, 3 is this program, 4 is not a known application
  // and 5 has ended.
  const auto rows = appsFromRunningApplications(running);
  ASSERT_EQ(rows.size(), 2u);
  // With no client record behind it, the row has client number 0, the levels 1.0 and 0.0, and the
  // bare bundle identifier as its own identifier.
  EXPECT_EQ(rows[0], (AudioApp{"com.apple.Music", "Rhythmbox", std::nullopt, "com.apple.Music", 0, 1.0f, 0.0f, false}));
  EXPECT_EQ(rows[1].name, "org.mozilla.firefox");  // no name: the bundle identifier
  EXPECT_TRUE(appsFromRunningApplications({}).empty());
}

}  // namespace
}  // namespace pelorin::audio
