// Bit-rate rule, the shared mixing format and the two constructors' errors.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "MediaDefaults.h"

using namespace pelorin;
using namespace pelorin::recording;

// Calls the media helpers directly, without a fixture: a table pins the bit rates, racing threads
// pin the shared format's identity, and unopenable paths pin the error text.
TEST(VideoBitrate, ReferenceValuesAndClamps) {
  // Expected rates are a fifth of a bit per pixel per frame, held between 8,000,000 and
  // 120,000,000: 1920 x 1080 x 60 / 5 = 24,883,200, while 1280 x 720 x 30 / 5 = 5,529,600 is
  // raised to the floor.
  struct Case {
    std::int64_t w, h, fps, expected;
  } cases[] = {
      {1920, 1080, 60, 24'883'200}, {3840, 2160, 60, 99'532'800}, {1280, 720, 30, 8'000'000},
      {5120, 2880, 60, 120'000'000}, {0, 0, 0, 8'000'000},        {1, 1, 1, 8'000'000},
      {1280, 720, 60, 11'059'200},  {-5, 1080, 60, 8'000'000},    {10000, 6000, 10, 120'000'000},
      {5000, 6000, 20, 120'000'000},  // exactly at the cap
      {2560, 1600, 60, 49'152'000},
  };
  for (const auto& c : cases) EXPECT_EQ(videoBitrate(c.w, c.h, c.fps), c.expected) << c.w << "x" << c.h << "@" << c.fps;
}

TEST(SharedExportAudioFormat, OneObjectAcrossThreads) {
  std::vector<const media::AudioFormat*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element of the presized vector, so no lock is needed; the joins
  // come before the reads.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[i] = &sharedExportAudioFormat(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::set<const media::AudioFormat*>(seen.begin(), seen.end()).size(), 1u);
  const media::AudioFormat expected{media::SampleFormat::float32, 48000, 2, false};
  EXPECT_EQ(*seen[0], expected);
}

TEST(MediaConstructors, PassThePlatformErrorOn) {
  // The parent folder is missing, so creating a file there fails with the system's own message.
  const auto missing = std::filesystem::temp_directory_path() / "pelorin-no-such-folder" / "x";
  media::AudioFileSettings settings;
  settings.linearPCMIsFloat = true;
  settings.linearPCMBitDepth = 32;
  try {
    makeAudioFileForWriting(missing.string() + ".wav", settings);
    FAIL();
  } catch (const media::MediaError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
  try {
    makeAssetWriter(missing.string() + ".mp4", media::FileType::mpeg4);
    FAIL();
  } catch (const media::MediaError& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
  }
}
