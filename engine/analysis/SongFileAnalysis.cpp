#include "SongFileAnalysis.h"

#include <algorithm>
#include <future>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "Analysis.h"
#include "AudioBuffer.h"
#include "KeyDetection.h"
#include "Loudness.h"
#include "SongFile.h"
#include "SongStream.h"
#include "TempoDetection.h"

namespace veltrum {
namespace {

// Blocks of SongStream::kBlockFrames the ring holds: 1 MiB a channel, and
// room for the largest stretch a stage reads at once (a 100 ms loudness
// segment at the highest rate a file may have) with the decoder well ahead.
constexpr std::size_t kRingBlocks = 16;

// The stages' readers of the stream; the loudness readers come last, one per
// measured channel.
enum Reader : std::size_t { kKeyReader, kTempoReader, kFirstLoudnessReader };

struct Measured {
  std::vector<double> energies;
  std::size_t length;
};

// The stages, each started on a thread of its own as it is added. When one
// cannot be started the stream is abandoned: the stages started so far end
// on silence and the caller measures the song another way.
class Stages {
 public:
  explicit Stages(SongStream& stream) : stream_(stream) {}
  ~Stages() {
    // Nothing may still read the stream once it is gone.
    if (!complete_) stream_.abandon();
  }

  template <typename Work>
  bool start(std::size_t reader, std::optional<std::future<std::invoke_result_t<Work>>>& future, Work work) {
    if (!running_) {
      stream_.finished(reader);
      return false;
    }
    try {
      future = std::async(std::launch::async, [&stream = stream_, reader, work = std::move(work)] {
        const FinishedReading finished(stream, reader);
        return work();
      });
    } catch (const std::system_error&) {
      stream_.finished(reader);
      stream_.abandon();
      running_ = false;
    }
    return running_;
  }

  bool running() const { return running_; }
  void complete() { complete_ = true; }

 private:
  SongStream& stream_;
  bool running_ = true;
  bool complete_ = false;
};

// Reads the song into the stream on this thread, block by block; the largest
// absolute sample along the way.
Result<float> decode(SongFile& song, SongStream& stream) {
  float largest = 0.0f;
  std::size_t start = 0;
  for (auto block = stream.next_block(); !block.empty(); block = stream.next_block()) {
    const std::size_t count = block[0].size();
    if (auto read = song.read(start, count, block); !read) return std::unexpected(std::move(read).error());
    for (const auto& channel : block) largest = largest_magnitude(channel, largest);
    stream.written();
    start += count;
  }
  return largest;
}

}  // namespace

Result<AnalysisResult> analyze_file(const std::filesystem::path& path) {
  auto song = SongFile::open(path);
  if (!song) return std::unexpected(std::move(song).error());
  const std::uint32_t rate = song->sample_rate();
  const std::size_t frames = song->frames(), measured = std::min<std::size_t>(song->channel_count(), 2);
  if (frames == 0) return AnalysisResult{};

  SongStream stream(song->channel_count(), frames, kFirstLoudnessReader + measured, kRingBlocks);
  std::optional<std::future<std::optional<KeyEstimate>>> key;
  std::optional<std::future<std::optional<float>>> tempo;
  std::vector<std::optional<std::future<Measured>>> loudness(measured);
  std::optional<Result<float>> largest;
  {
    Stages stages(stream);
    stages.start(kKeyReader, key, [&] { return key_of_signal(stream.mono(kKeyReader), rate); });
    stages.start(kTempoReader, tempo, [&] { return tempo_of_signal(stream.mono(kTempoReader), rate); });
    for (std::size_t c = 0; c < measured; ++c) {
      stages.start(kFirstLoudnessReader + c, loudness[c], [&, c] {
        const Signal channel = measured_channel(stream.channel(kFirstLoudnessReader + c, c), rate);
        return Measured{segment_energies(channel), channel.length};
      });
    }
    if (stages.running()) {
      largest = decode(*song, stream);
      if (*largest) stages.complete();
    }
  }
  // Every stage has ended or ends on silence now; waiting for them keeps the
  // stream alive while they read it.
  std::optional<KeyEstimate> found_key = key ? key->get() : std::nullopt;
  const std::optional<float> found_tempo = tempo ? tempo->get() : std::nullopt;
  std::vector<std::vector<double>> energies;
  std::size_t length = SIZE_MAX;
  for (auto& channel : loudness) {
    if (!channel) continue;
    Measured m = channel->get();
    energies.push_back(std::move(m.energies));
    length = std::min(length, m.length);
  }
  if (!largest) {
    // A stage could not be started: the song is measured whole instead.
    auto buffer = AudioBuffer::load_wav(path);
    if (!buffer) return std::unexpected(std::move(buffer).error());
    return analyze(buffer->channels, buffer->sample_rate);
  }
  if (!*largest) return std::unexpected(std::move(*largest).error());
  return combine_measurements(std::move(found_key), found_tempo, loudness_of_segments(energies, length),
                              peak_db_of(**largest));
}

}  // namespace veltrum
