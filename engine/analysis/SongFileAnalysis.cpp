#include "SongFileAnalysis.h"

#include <algorithm>
#include <future>
#include <memory>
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
// Blocks of a relay between two halves of one measurement.
constexpr std::size_t kRelayBlocks = 4;

// The stages' readers of the song's stream: the mono mix, then one loudness
// reader per measured channel. The key and the tempo read the mono mix's
// relay.
enum Reader : std::size_t { kMonoReader, kFirstLoudnessReader };
enum MonoReader : std::size_t { kKeyReader, kTempoReader, kMonoReaders };

struct Measured {
  std::vector<double> energies;
  std::size_t length;
};

// The stages, each started on a thread of its own as it is added, each
// reading one reader of a stream. When one cannot be started every stream is
// abandoned: the stages started so far end on silence and the caller
// measures the song another way. A stream is abandoned too when the decoding
// does not complete.
class Stages {
 public:
  ~Stages() {
    // Nothing may still wait on a stream once the stages are left alone.
    if (!complete_)
      for (SongStream* stream : streams_) stream->abandon();
  }

  // `stream` is abandoned with the others when the stages stop early.
  void add(SongStream& stream) { streams_.push_back(&stream); }

  template <typename Work>
  void start(SongStream& stream, std::size_t reader, std::optional<std::future<std::invoke_result_t<Work>>>& future,
             Work work) {
    if (running_) {
      try {
        future = std::async(std::launch::async, [&stream, reader, work = std::move(work)] {
          const FinishedReading finished(stream, reader);
          return work();
        });
        return;
      } catch (const std::system_error&) {
        running_ = false;
        for (SongStream* each : streams_) each->abandon();
      }
    }
    stream.finished(reader);
  }

  bool running() const { return running_; }
  void complete() { complete_ = true; }

 private:
  std::vector<SongStream*> streams_;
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

// Works out `source` into `relay` block by block, so that producing a signal
// (the mono mix, a rate conversion) and using it (the spectra, the
// K-weighting) run on different threads.
void relay(const Signal& source, SongStream& relay) {
  try {
    std::size_t start = 0;
    for (auto block = relay.next_block(); !block.empty(); block = relay.next_block()) {
      source.read(start, block[0]);
      start += block[0].size();
      relay.written();
    }
  } catch (...) {
    relay.abandon();  // its reader would wait for ever
    throw;
  }
}

// The loudness of the channels whose stages ran.
std::optional<float> loudness_of(std::vector<std::optional<std::future<Measured>>>& channels) {
  std::vector<std::vector<double>> energies;
  std::size_t length = SIZE_MAX;
  for (auto& channel : channels) {
    if (!channel) continue;
    Measured m = channel->get();
    energies.push_back(std::move(m.energies));
    length = std::min(length, m.length);
  }
  return loudness_of_segments(energies, length);
}

}  // namespace

Result<AnalysisResult> analyze_file(const std::filesystem::path& path) {
  auto song = SongFile::open(path);
  if (!song) return std::unexpected(std::move(song).error());
  const std::uint32_t rate = song->sample_rate();
  const std::size_t frames = song->frames(), measured = std::min<std::size_t>(song->channel_count(), 2);
  if (frames == 0) return AnalysisResult{};

  SongStream stream(song->channel_count(), frames, kFirstLoudnessReader + measured, kRingBlocks);
  // The mono mix, worked out once for the key and the tempo.
  const Signal mono_mix = stream.mono(kMonoReader);
  SongStream mono(1, frames, kMonoReaders, kRingBlocks);
  // The tempo's rate conversion, on a thread of its own.
  const Signal tempo_input = at_tempo_rate(mono.channel(kTempoReader, 0), rate);
  SongStream tempo_relay(1, tempo_input.length, 1, kRelayBlocks);
  // Each measured channel at the loudness rate, worked out on one thread and
  // weighted on another.
  std::vector<Signal> measured_channels;
  std::vector<std::unique_ptr<SongStream>> relays;
  for (std::size_t c = 0; c < measured; ++c) {
    measured_channels.push_back(measured_channel(stream.channel(kFirstLoudnessReader + c, c), rate));
    relays.push_back(std::make_unique<SongStream>(1, measured_channels[c].length, 1, kRelayBlocks));
  }
  std::optional<std::future<void>> mixed, converted_for_tempo;
  std::optional<std::future<std::optional<KeyEstimate>>> key;
  std::optional<std::future<std::optional<float>>> tempo;
  std::vector<std::optional<std::future<void>>> converted(measured);
  std::vector<std::optional<std::future<Measured>>> loudness(measured);
  std::optional<Result<float>> largest;
  {
    Stages stages;
    stages.add(stream);
    stages.add(mono);
    stages.add(tempo_relay);
    for (auto& r : relays) stages.add(*r);
    stages.start(mono, kKeyReader, key, [&] { return key_of_signal(mono.channel(kKeyReader, 0), rate); });
    stages.start(tempo_relay, 0, tempo, [&] { return tempo_at_analysis_rate(tempo_relay.channel(0, 0)); });
    stages.start(mono, kTempoReader, converted_for_tempo, [&] { relay(tempo_input, tempo_relay); });
    stages.start(stream, kMonoReader, mixed, [&] { relay(mono_mix, mono); });
    for (std::size_t c = 0; c < measured; ++c) {
      SongStream& weighted = *relays[c];
      stages.start(weighted, 0, loudness[c], [&weighted] {
        const Signal channel = weighted.channel(0, 0);
        return Measured{segment_energies(channel), channel.length};
      });
      stages.start(stream, kFirstLoudnessReader + c, converted[c],
                   [&, c] { relay(measured_channels[c], *relays[c]); });
    }
    if (stages.running()) {
      largest = decode(*song, stream);
      if (*largest) stages.complete();
    }
  }
  // Every stage has ended or ends on silence now; waiting for them keeps the
  // streams alive while they read them.
  std::optional<KeyEstimate> found_key = key ? key->get() : std::nullopt;
  const std::optional<float> found_tempo = tempo ? tempo->get() : std::nullopt;
  for (auto* done : {&mixed, &converted_for_tempo})
    if (*done) (*done)->get();
  for (auto& done : converted)
    if (done) done->get();
  const std::optional<float> lufs = loudness_of(loudness);
  if (!largest) {
    // A stage could not be started: the song is measured whole instead.
    auto buffer = AudioBuffer::load_wav(path);
    if (!buffer) return std::unexpected(std::move(buffer).error());
    return analyze(buffer->channels, buffer->sample_rate);
  }
  if (!*largest) return std::unexpected(std::move(*largest).error());
  return combine_measurements(std::move(found_key), found_tempo, lufs, peak_db_of(**largest));
}

}  // namespace veltrum
