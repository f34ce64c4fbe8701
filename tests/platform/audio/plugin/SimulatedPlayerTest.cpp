/*
 * Renders interleaved stereo cycles from a generated tone and from WAV files and compares single
 * samples with expected values. Successive renders on one player show that its position carries
 * over from cycle to cycle. The WAV tests write their input into a temporary directory made for
 * each test and removed after it, with samples that encode their own index so that a wrong frame
 * or channel shows up.
 */
#include "SimulatedPlayer.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace pelorin::sim {
namespace {

IOCycle cycleOf(std::uint32_t frames, double rate = 48000) { return IOCycle{0, 1, rate, frames}; }

std::vector<float> render(SimulatedPlayer& player, std::uint32_t frames, double rate = 48000) {
  // Filled with -9, a value no test expects, so a sample the player leaves unwritten cannot pass
  // for silence.
  std::vector<float> out(std::size_t{frames} * 2, -9.0f);
  player.renderOutput(out.data(), cycleOf(frames, rate));
  return out;
}

TEST(SimulatedPlayer, AToneContinuesAcrossCyclesInBothChannels) {
  auto player = SimulatedPlayer::tone(1000, 0.5f);
  auto first = render(*player, 100);
  auto second = render(*player, 412, 44100);
  for (std::uint64_t k = 0; k < 100; ++k) {
    EXPECT_EQ(first[k * 2], SimulatedPlayer::toneSample(1000, 0.5f, 48000, k));
    EXPECT_EQ(first[k * 2 + 1], first[k * 2]);
  }
  // The next cycle goes on from frame 100, at the device's rate of that cycle.
  EXPECT_EQ(second[0], SimulatedPlayer::toneSample(1000, 0.5f, 44100, 100));
  EXPECT_EQ(player->framesPlayed(), 512u);
  EXPECT_FALSE(player->finished());
  EXPECT_FLOAT_EQ(SimulatedPlayer::toneSample(1000, 0.5f, 48000, 12), 0.5f);  // a quarter period in
}

class WavPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/pelorin-wav-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(int channels, int frames) {
    const auto path = dir_ / ("tone" + std::to_string(channels) + ".wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // Dividing by 1024 is exact in float for these small indices, which lets the tests compare
    // with EXPECT_EQ.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) / 1024.0f;
    sf_writef_float(file, samples.data(), frames);
    sf_close(file);
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(WavPlayerTest, PlaysTheFileOnceThenSilence) {
  struct Case {
    int channels;
    float left1, right1;  // frame 1 as played
  };
  // Mono feeds both sides; with three channels frame 1 holds samples 3, 4 and 5, and only the
  // first two are played.
  for (const Case& c : {Case{1, 1 / 1024.0f, 1 / 1024.0f}, Case{2, 2 / 1024.0f, 3 / 1024.0f},
                        Case{3, 3 / 1024.0f, 4 / 1024.0f}}) {
    auto player = SimulatedPlayer::wavFile(write(c.channels, 600));
    ASSERT_TRUE(player) << player.error();
    const auto first = render(**player, 512);
    EXPECT_EQ(first[2], c.left1) << c.channels;
    EXPECT_EQ(first[3], c.right1) << c.channels;
    const auto second = render(**player, 512);
    // The second cycle starts at frame 512, so index 87 is the last of the 600 frames and 88 the
    // first past the end.
    EXPECT_NE(second[2 * 87], 0.0f);  // frame 599
    EXPECT_EQ(second[2 * 88], 0.0f);
    EXPECT_EQ(second[2 * 511 + 1], 0.0f);
    EXPECT_TRUE((*player)->finished());
  }
}

TEST_F(WavPlayerTest, AFileThatCannotBeReadIsAnError) {
  EXPECT_FALSE(SimulatedPlayer::wavFile(dir_ / "missing.wav"));
  { std::ofstream(dir_ / "junk.wav") << "not a sound file"; }
  const auto junk = SimulatedPlayer::wavFile(dir_ / "junk.wav");
  ASSERT_FALSE(junk);
  EXPECT_NE(junk.error().find("junk.wav"), std::string::npos);
}

}  // namespace
}  // namespace pelorin::sim
