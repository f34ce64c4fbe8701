// Mutated media files through both readers: small seeds of every format the
// program opens, damaged by bit flips, overwritten bytes, inserted, deleted
// and repeated ranges, truncation and splicing with another seed. Whatever
// comes in, a reader either decodes or throws MediaError: no crash, no other
// exception, no read beyond its buffers (the sanitizer build runs this).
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
constexpr std::int64_t kFrameBudget = 1 << 20;

// Frames decoded by the file reader; -1 when it refused the file.
std::int64_t throughFileReader(const std::filesystem::path& path, double rate) {
  try {
    AudioFileReader reader(path, rate);
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(reader.channelCount()), std::vector<float>(4096));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    std::int64_t total = 0;
    while (total < kFrameBudget) {
      const std::int64_t n = reader.read(pointers.data(), 4096);
      if (n == 0) break;
      total += n;
    }
    return total;
  } catch (const MediaError&) {
    return -1;
  }
}

// Samples (audio frames and video frames) the asset reader handed out; -1
// when it refused the file.
std::int64_t throughAssetReader(const std::filesystem::path& path) {
  try {
    AssetReader reader(path);
    std::vector<std::shared_ptr<AssetReaderOutput>> outputs;
    for (const auto& track : reader.tracks())
      outputs.push_back(track.mediaType == MediaType::audio ? reader.addAudioOutput(track.trackID)
                                                            : reader.addVideoOutput(track.trackID));
    reader.startReading();
    std::int64_t total = 0;
    for (auto& output : outputs)
      for (int k = 0; k < 4096; ++k) {
        auto sample = output->copyNextSampleBuffer();
        if (!sample) break;
        total += sample->audio ? sample->audio->frameLength() : 1;
      }
    return total;
  } catch (const MediaError&) {
    return -1;
  }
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
    EXPECT_GT(throughFileReader(seed.path, 0), 4000);
    EXPECT_GT(throughAssetReader(seed.path), 4000);
  }
}

TEST_F(MediaReaderFuzzTest, MutatedFilesDecodeOrAreRefused) {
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
      const std::int64_t viaFile = throughFileReader(path, n % 4 == 3 ? 48000 : 0);
      const std::int64_t viaAsset = throughAssetReader(path);
      decoded += viaFile > 0 || viaAsset > 0;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a MediaError: " << e.what();
    }
    if (HasFailure()) break;  // one case at a time is enough to chase
  }
  // Most damage leaves something playable: a fuzz that never reaches the
  // decoders would test only the probing.
  EXPECT_GT(decoded, cases / 3) << "of " << cases;
}
