// Mutated media files through both readers: small seeds of every format the
// program opens, damaged by bit flips, overwritten bytes, inserted, deleted
// and repeated ranges, truncation and splicing with another seed. Whatever
// comes in, a reader either decodes or throws MediaError: no crash, no other
// exception, no read beyond its buffers (the sanitizer build runs this).
// And the two readers treat damage alike: both play as much of the sound,
// or both refuse the file.
//
// The case count is fixed (PELORIN_MEDIA_FUZZ_CASES overrides it) and every
// case follows from its number, so a failure names a case that repeats.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "AssetReader.h"
#include "AudioFileReader.h"
#include "support/MediaSeeds.h"

extern "C" {
#include <libavutil/log.h>
}

using namespace pelorin::media;
using namespace pelorin::media::test;
using pelorin::audiograph::AudioFileReader;

namespace {

using Bytes = std::vector<std::uint8_t>;

int caseCount() {
  const char* text = std::getenv("PELORIN_MEDIA_FUZZ_CASES");
  const int count = text ? std::atoi(text) : 0;
  return count > 0 ? count : 2500;
}

class Mutator {
 public:
  Mutator(const std::vector<MediaSeed>& seeds, std::uint64_t caseNumber) : seeds_(seeds), random_(caseNumber) {}

  // A damaged copy of one seed; `from` names that seed.
  Bytes make(std::size_t& from) {
    from = below(seeds_.size());
    Bytes bytes = seeds_[from].bytes;
    const std::size_t steps = 1 + below(4);
    for (std::size_t i = 0; i < steps && !bytes.empty(); ++i) mutate(bytes, from);
    return bytes;
  }

 private:
  std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(random_) : 0; }

  void mutate(Bytes& b, std::size_t from) {
    static constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
    switch (below(8)) {
      case 0:  // flip bits
        for (std::size_t k = 1 + below(8); k > 0; --k) b[below(b.size())] ^= static_cast<std::uint8_t>(1u << below(8));
        break;
      case 1:  // values decoders treat specially, often in headers
        for (std::size_t k = 1 + below(4); k > 0; --k) b[below(std::min<std::size_t>(b.size(), 512))] =
            kInteresting[below(std::size(kInteresting))];
        break;
      case 2:  // overwrite a run with random bytes
        for (std::size_t at = below(b.size()), k = 1 + below(32); k > 0 && at < b.size(); --k, ++at)
          b[at] = static_cast<std::uint8_t>(below(256));
        break;
      case 3: {  // delete a range
        const std::size_t at = below(b.size());
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + below(256))));
        break;
      }
      case 4: {  // repeat a range
        const std::size_t at = below(b.size());
        const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(at),
                         b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + below(1024))));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(below(b.size())), copy.begin(), copy.end());
        break;
      }
      case 5:  // truncate
        b.resize(below(b.size()) + 1);
        break;
      case 6: {  // splice: the head of this file, the tail of another (often of the same kind)
        const std::string kind = seeds_[from].path.extension();
        std::size_t other = below(seeds_.size());
        if (below(2) == 0)
          for (std::size_t tries = 0; tries < 8 && seeds_[other].path.extension() != kind; ++tries)
            other = below(seeds_.size());
        const Bytes& tail = seeds_[other].bytes;
        b.resize(below(b.size()) + 1);
        const std::size_t cut = below(tail.size());
        b.insert(b.end(), tail.begin() + static_cast<std::ptrdiff_t>(cut), tail.end());
        break;
      }
      default: {  // insert random bytes
        Bytes noise(1 + below(64));
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(below(256));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(below(b.size())), noise.begin(), noise.end());
        break;
      }
    }
  }

  const std::vector<MediaSeed>& seeds_;
  std::mt19937_64 random_;
};

// Enough to reach every frame of a seed, and a bound on what a header that
// lies about its length can make a case decode.
constexpr double kSecondsBudget = 20;

// Seconds of sound the file reader decoded; 0 when it failed on the file.
double throughFileReader(const std::filesystem::path& path, double rate) {
  try {
    AudioFileReader reader(path, rate);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(reader.channelCount()), std::vector<float>(4096));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    const auto budget = static_cast<std::int64_t>(kSecondsBudget * reader.sampleRate());
    std::int64_t total = 0;
    while (total < budget) {
      const std::int64_t n = reader.read(pointers.data(), 4096);
      if (n == 0) break;
      total += n;
    }
    return static_cast<double>(std::min(total, budget)) / reader.sampleRate();
  } catch (const MediaError&) {
    return 0;
  }
}

// What the asset reader handed out of the first audio track: seconds of
// sound (0 when it failed on the file or found no sound in it). Its video
// tracks are decoded too, for what damage does to them.
struct AssetReading {
  double audioSeconds = 0;
  double secondsBeforeStart = 0;  // of the audio track, when it starts before time zero
};

// How far the two readers' lengths may differ: the frames a resampler
// holds back at the end.
constexpr double kSlack = 0.002;

AssetReading throughAssetReader(const std::filesystem::path& path) {
  AssetReading reading;
  try {
    AssetReader reader(path);
    std::shared_ptr<AssetReaderOutput> audio;
    std::vector<std::shared_ptr<AssetReaderOutput>> video;
    for (const auto& track : reader.tracks()) {
      if (track.mediaType == MediaType::video)
        video.push_back(reader.addVideoOutput(track.trackID));
      else if (!audio) {
        audio = reader.addAudioOutput(track.trackID, 48000);
        reading.secondsBeforeStart = std::max(0.0, -track.timeRange.start.seconds());
      }
    }
    reader.startReading();
    if (audio) {
      std::int64_t frames = 0;
      const auto budget = static_cast<std::int64_t>(kSecondsBudget * 48000);
      while (frames < budget) {
        auto sample = audio->copyNextSampleBuffer();
        if (!sample) break;
        frames += sample->audio->frameLength();
      }
      if (reader.status() != AssetReader::Status::failed)
        reading.audioSeconds = static_cast<double>(std::min(frames, budget)) / 48000;
    }
    for (auto& output : video)
      for (int k = 0; k < 4096 && output->copyNextSampleBuffer(); ++k) {
      }
  } catch (const MediaError&) {
  }
  return reading;
}

class MediaReaderFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    seeds_ = makeMediaSeeds(dir_ / "seeds");
    ASSERT_GE(seeds_.size(), 15u) << "ffmpeg could not make the seeds";
  }
  std::filesystem::path dir_ = freshFolder("readerfuzz");
  std::vector<MediaSeed> seeds_;
};

}  // namespace

TEST_F(MediaReaderFuzzTest, EverySeedDecodesThroughBothReaders) {
  // Otherwise the mutated cases below would prove nothing.
  for (const auto& seed : seeds_) {
    SCOPED_TRACE(seed.name);
    EXPECT_GT(throughFileReader(seed.path, 0), 0.2);
    EXPECT_GT(throughAssetReader(seed.path).audioSeconds, 0.2);
  }
}

TEST_F(MediaReaderFuzzTest, MutatedFilesPlayAlikeInBothReadersOrAreRefusedByBoth) {
  const int cases = caseCount();
  int decoded = 0;
  for (int n = 0; n < cases; ++n) {
    std::size_t from = 0;
    const Bytes bytes = Mutator(seeds_, static_cast<std::uint64_t>(n)).make(from);
    // The seed's extension: the name is what the program sees first.
    const auto path = dir_ / ("case" + seeds_[from].path.extension().string());
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    SCOPED_TRACE("case " + std::to_string(n) + " from " + seeds_[from].name);
    try {
      const double viaFile = throughFileReader(path, n % 4 == 3 ? 48000 : 0);
      const AssetReading viaAsset = throughAssetReader(path);
      decoded += viaFile > 0;
      // One rule for damage in both readers: they play the same sound (a
      // file one of them refuses plays none). The asset reader leaves out what is timed
      // before the file's start; a few frames more or less come from the
      // resampling.
      EXPECT_GE(viaFile, viaAsset.audioSeconds - kSlack);
      EXPECT_LE(viaFile, viaAsset.audioSeconds + viaAsset.secondsBeforeStart + kSlack);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a MediaError: " << e.what();
    }
    if (HasFailure()) break;  // one case at a time is enough to chase
  }
  // Most damage leaves something playable: a fuzz that never reaches the
  // decoders would test only the probing.
  EXPECT_GT(decoded, cases / 3) << "of " << cases;
}
