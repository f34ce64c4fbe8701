// What reading and writing WAV files must withstand from the files and
// folders around them: declared rates that would blow up memory, inputs that
// are not regular files, links planted at an output path, writes cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "AudioBuffer.h"
#include "TemporaryFolder.h"
#include "WavFixture.h"

namespace veltrum {
namespace {

using testing::Bytes;

class WavFileSafety : public ::testing::Test {
 protected:
  std::filesystem::path at(const char* name) const { return folder / name; }
  // Everything in the folder, by name.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

  pelorin::testing::TemporaryFolder folder;
};

TEST_F(WavFileSafety, SampleRatesOutsideTheSupportedRangeAreRefusedByName) {
  struct Case {
    std::uint32_t rate;
    bool accepted;
  } cases[] = {{0, false}, {1, false}, {999, false}, {1000, true}, {768000, true}, {768001, false}, {4294967295u, false}};
  for (const auto& c : cases) {
    const auto path = at("rate.wav");
    testing::write_bytes(path, testing::wav_file({.channels = 1, .sample_rate = c.rate}, testing::le16({1, 2})));
    auto buffer = AudioBuffer::load_wav(path);
    EXPECT_EQ(buffer.has_value(), c.accepted) << c.rate;
    if (!c.accepted && !buffer) {
      EXPECT_EQ(buffer.error().chain(),
                (std::vector<std::string>{"unsupported sample rate " + std::to_string(c.rate) + " Hz in " +
                                          path.string() + " (1000 to 768000 Hz)"}));
    }
  }
}

TEST_F(WavFileSafety, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  const auto fifo = at("fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(at("folder.wav"));
  for (const auto& path : {fifo, at("folder.wav"), std::filesystem::path("/dev/null")}) {
    // A FIFO without a writer would block an ordinary open for ever; the
    // test stops waiting after a while and unblocks it so that it can end.
    auto loading = std::async(std::launch::async, [path] { return AudioBuffer::load_wav(path); });
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "still opening " << path;
      std::FILE* writer = std::fopen(fifo.c_str(), "w");
      if (writer != nullptr) std::fclose(writer);
    }
    const auto buffer = loading.get();
    ASSERT_FALSE(buffer) << path;
    EXPECT_EQ(buffer.error().chain(), (std::vector<std::string>{"opening WAV " + path.string(), "not a regular file"}));
  }
}

TEST_F(WavFileSafety, APlantedLinkIsReplacedNotFollowed) {
  const auto victim = at("victim.txt");
  testing::write_bytes(victim, Bytes{'k', 'e', 'e', 'p'});
  const auto stem = at("vocals.wav");
  std::filesystem::create_symlink(victim, stem);

  const AudioBuffer song{{{0.5f, -0.5f}}, 44100};
  ASSERT_TRUE(song.write_wav(stem));
  EXPECT_EQ(testing::read_bytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(std::filesystem::is_symlink(stem));
  EXPECT_EQ(AudioBuffer::load_wav(stem)->channels, song.channels);
  // A dangling link is no different.
  std::filesystem::create_symlink(at("nowhere.txt"), at("bass.wav"));
  ASSERT_TRUE(song.write_wav(at("bass.wav")));
  EXPECT_FALSE(std::filesystem::exists(at("nowhere.txt")));
  EXPECT_EQ(names(), (std::vector<std::string>{"bass.wav", "victim.txt", "vocals.wav"}));
}

TEST_F(WavFileSafety, AWriteCutShortLeavesThePreviousFileAndNoPartialOne) {
  const auto stem = at("drums.wav");
  const AudioBuffer before{{{0.25f}}, 44100};
  ASSERT_TRUE(before.write_wav(stem));
  const Bytes previous = testing::read_bytes(stem);

  // The process may write no more than 64 KiB to one file: the big buffer's
  // samples fail part way ("File too large" instead of the signal).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_action {};
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  limit.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const AudioBuffer big{{std::vector<float>(1 << 20, 0.5f)}, 44100};
  const auto written = big.write_wav(stem);
  const auto fresh = big.write_wav(at("bass.wav"));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().chain(), (std::vector<std::string>{"File too large"}));
  EXPECT_EQ(testing::read_bytes(stem), previous);
  ASSERT_FALSE(fresh);
  EXPECT_EQ(names(), (std::vector<std::string>{"drums.wav"}));
}

TEST_F(WavFileSafety, AFolderAtTheStemPathIsACreationError) {
  std::filesystem::create_directory(at("piano.wav"));
  const auto written = AudioBuffer{{{0.0f}}, 44100}.write_wav(at("piano.wav"));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().chain(),
            (std::vector<std::string>{"creating WAV " + at("piano.wav").string(), "Is a directory"}));
}

}  // namespace
}  // namespace veltrum
