// Applications that play to the published device: each is a client of the
// driver, listed in the client file with its process, name and level while
// it plays and gone within the monitor's poll when it stops; the volume
// file's value for a client is that application's volume on the server,
// and its own volume comes back when the program stops.
#include <fstream>

#include "PelorinClientFiles.h"
#include "support/ServerSystem.h"

namespace pelorin::sim::pw {
namespace {

struct Listed {
  std::uint32_t client;
  std::int32_t process;
  std::string name;
  float volume;
  float peak;
};

std::vector<Listed> clientFile(const std::filesystem::path& path) {
  std::vector<Listed> listed;
  const std::string bytes = testing::runTool("cat " + path.string());
  for (std::size_t at = 0; at + ring::kClientRecordSize <= bytes.size(); at += ring::kClientRecordSize) {
    Listed l{};
    std::memcpy(&l.client, bytes.data() + at + ring::kClientIdOffset, 4);
    std::memcpy(&l.process, bytes.data() + at + ring::kClientProcessOffset, 4);
    l.name = std::string(bytes.data() + at + ring::kClientNameOffset);
    std::memcpy(&l.volume, bytes.data() + at + ring::kClientVolumeOffset, 4);
    std::memcpy(&l.peak, bytes.data() + at + ring::kClientPeakOffset, 4);
    listed.push_back(l);
  }
  return listed;
}

std::optional<Listed> entryOf(const std::vector<Listed>& listed, pid_t process) {
  for (const auto& l : listed)
    if (l.process == process) return l;
  return std::nullopt;
}

void writeVolume(const std::filesystem::path& path, std::uint32_t client, float volume) {
  char record[ring::kVolumeRecordSize];
  std::memcpy(record, &client, 4);
  std::memcpy(record + 4, &volume, 4);
  std::ofstream(path, std::ios::binary).write(record, sizeof record);
}

// The linear volume of the application stream of process `pid`.
std::vector<float> streamVolume(pid_t pid) {
  for (const auto& object : testing::serverObjects()) {
    if (!object.is_object() || object.value("type", "") != "PipeWire:Interface:Node") continue;
    const Json info = object.value("info", Json());
    if (!info.is_object() || !info["props"].is_object()) continue;
    const Json props = info["props"];
    if (props.value("media.class", "") != "Stream/Output/Audio") continue;
    const Json processId = props.value("application.process.id", Json());
    const std::string text = processId.is_string() ? processId.get<std::string>() : processId.dump();
    if (text != std::to_string(pid)) {
      // A native client says its process on its client object only.
      const Json client = props.value("client.id", Json());
      bool mine = false;
      for (const auto& c : testing::serverObjects())
        if (c.value("id", Json()) == client && c["info"]["props"].value("application.process.id", Json()).dump() ==
                                                   Json(pid).dump())
          mine = true;
      if (!mine) continue;
    }
    const Json params = info.value("params", Json());
    if (params.is_object() && params["Props"].is_array() && !params["Props"].empty())
      return params["Props"][0].value("channelVolumes", std::vector<float>{});
  }
  return {};
}

class ServerApplications : public ServerSystem {
 protected:
  // A native application (a 440 Hz tone) and a PulseAudio one (880 Hz)
  // playing to Pelorin's device.
  void startTwoApplications() {
    writeTone(scratch / "a.wav", 440.0, 0.3, 30.0);
    writeTone(scratch / "b.wav", 880.0, 0.3, 30.0);
    native = testing::playFile(scratch / "a.wav", "PelorinDevice_UID");
    pulse = testing::playFile(scratch / "b.wav", "PelorinDevice_UID", "paplay");
  }
  std::filesystem::path clients() const { return scratch / "pelorin_clients.bin"; }

  std::unique_ptr<testing::Background> native;
  std::unique_ptr<testing::Background> pulse;
};

TEST_F(ServerApplications, EachApplicationIsListedWithItsProcessNameAndLevelWhileItPlays) {
  startTwoApplications();
  ASSERT_TRUE(testing::waitUntil([&] {
    const auto listed = clientFile(clients());
    const auto a = entryOf(listed, native->pid());
    const auto b = entryOf(listed, pulse->pid());
    return a && b && a->peak > 0.2f && b->peak > 0.2f;
  }, 5.0));
  const auto listed = clientFile(clients());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(entryOf(listed, native->pid())->name, "pw-cat");
  EXPECT_EQ(entryOf(listed, pulse->pid())->name, "pacat");
  EXPECT_NE(listed[0].client, listed[1].client);
  EXPECT_EQ(server_->applicationClientCount(), 2u);

  // Stopped: gone within the monitor's 2 s poll.
  const pid_t stopped = native->pid();
  native->stop();
  EXPECT_TRUE(testing::waitUntil([&] { return !entryOf(clientFile(clients()), stopped); }, 2.0));
  EXPECT_TRUE(entryOf(clientFile(clients()), pulse->pid()));
  pulse->stop();
  EXPECT_TRUE(testing::waitUntil([&] { return clientFile(clients()).empty(); }, 2.0));
}

TEST_F(ServerApplications, TheVolumeFileSetsThatApplicationsVolumeAndItsOwnComesBack) {
  startTwoApplications();
  auto& quiet = native;
  auto& other = pulse;
  ASSERT_TRUE(testing::waitUntil([&] {
    const auto listed = clientFile(clients());
    return entryOf(listed, quiet->pid()) && entryOf(listed, other->pid());
  }, 5.0));
  writeVolume(scratch / "pelorin_volumes.bin", entryOf(clientFile(clients()), quiet->pid())->client, 0.5f);
  EXPECT_TRUE(testing::waitUntil([&] {
    const auto v = streamVolume(quiet->pid());
    return v.size() == 2 && std::abs(v[0] - 0.5f) < 1e-4f;
  }, 2.0));
  EXPECT_TRUE(testing::waitUntil([&] { return entryOf(clientFile(clients()), quiet->pid())->volume == 0.5f; }, 2.0));
  const auto untouched = streamVolume(other->pid());
  ASSERT_EQ(untouched.size(), 2u);
  EXPECT_FLOAT_EQ(untouched[0], 1.0f);

  system.reset();  // the program stops
  EXPECT_TRUE(testing::waitUntil([&] {
    const auto v = streamVolume(quiet->pid());
    return v.size() == 2 && std::abs(v[0] - 1.0f) < 1e-4f;
  }, 2.0));
}

}  // namespace
}  // namespace pelorin::sim::pw
