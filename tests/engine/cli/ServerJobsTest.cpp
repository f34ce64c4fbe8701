// Several jobs at once in one `veltrum serve`.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "ServerFixture.h"

namespace veltrum::testing {
namespace {

using json = nlohmann::json;
using ServerJobs = ServerFixture;

TEST_F(ServerJobs, JobsPostedTogetherAreAllKnownAtOnceAndAllFinish) {
  constexpr int kClients = 4;
  constexpr int kJobsEach = 2;
  // Songs of different lengths and rates, so each job's stems are its own;
  // one is long enough for several model segments.
  std::vector<AudioBuffer> songs;
  std::vector<std::string> inputs;
  for (int c = 0; c < kClients; ++c) {
    songs.push_back(test_song(static_cast<std::size_t>(20000 + c * 7001), c == 3 ? 48000 : 44100));
    inputs.push_back(write_song(folder / ("song" + std::to_string(c) + ".wav"), songs.back()));
  }
  songs[0] = test_song(400000);
  inputs[0] = write_song(folder / "song0.wav", songs[0]);

  std::vector<std::vector<std::pair<std::string, int>>> posted(kClients);  // (id, song)
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int j = 0; j < kJobsEach; ++j) {
        const std::string out = (folder / ("out-" + std::to_string(c) + "-" + std::to_string(j))).string();
        const std::string id = post_job(inputs[c], out);
        // Right after the answer the record must already be there.
        const auto state = http_get(port, "/jobs/" + id);
        EXPECT_EQ(state.status, 200) << id << ": " << state.body;
        posted[c].emplace_back(id, c);
      }
    });
  }
  for (auto& client : clients) client.join();

  std::set<std::string> ids;
  for (int c = 0; c < kClients; ++c) {
    for (std::size_t j = 0; j < posted[c].size(); ++j) {
      const auto& [id, song_index] = posted[c][j];
      ids.insert(id);
      const json record = wait_for_job(id);
      ASSERT_EQ(record["status"], "done") << record.dump();
      ASSERT_EQ(record["stems"].size(), 6u);
      const AudioBuffer& song = songs[static_cast<std::size_t>(song_index)];
      // Stem "other" is three times the song.
      const auto other = AudioBuffer::load_wav(record["stems"][2]["path"].get<std::string>());
      ASSERT_TRUE(other.has_value());
      EXPECT_EQ(other->sample_rate, song.sample_rate);
      const float tolerance = song.sample_rate == 44100 ? 1e-4f : 0.1f;  // 48 kHz goes through 44.1 kHz
      if (song.sample_rate == 44100) {
        ASSERT_EQ(other->frames(), song.frames());
      }
      for (std::size_t i = 1000; i + 1000 < song.frames(); i += 7919)
        EXPECT_NEAR(other->channels[0][i], 3.0f * song.channels[0][i], tolerance) << id << " at " << i;
    }
  }
  std::set<std::string> expected;
  for (int n = 0; n < kClients * kJobsEach; ++n) expected.insert("job-" + std::to_string(n));
  EXPECT_EQ(ids, expected);
  EXPECT_TRUE(server->running());
}

}  // namespace
}  // namespace veltrum::testing
