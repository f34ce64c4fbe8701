/*
 * Plays a song's stems in step through one graph, with a player and a mixer for each stem, and
 * mixes them down to a file. decode() reads the files without touching the player's state;
 * install() swaps the result in, and load() does both. stems_ holds the audio nodes and tracks_
 * the volume, mute and solo settings, matched by name; an edit to tracks_ reaches the sound
 * through applyMix(). The position is not read from the graph but reckoned from the clock on a
 * timer. exportMix() reads the files again, so it needs neither the graph nor playback.
 */
#include "StemPlayer.h"

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <malloc.h>

#include "AudioFileReader.h"
#include "MediaDefaults.h"
#include "SixteenBitWav.h"

namespace pelorin::stems {

using audiograph::AudioFileReader;

namespace {
// Freed blocks of decoded songs are large; without a trim the allocator
// keeps their pages, and the program's memory only grows from song to song.
void releaseFreedMemory() { malloc_trim(0); }
}  // namespace

StemPlayer::StemPlayer(sim::AudioSystem* system, sim::AudioClock& clock, QObject* parent)
    : QObject(parent), system_(system), clock_(clock) {
  displayLink_.setInterval(50);
  connect(&displayLink_, &QTimer::timeout, this, &StemPlayer::updatePosition);
}

StemPlayer::~StemPlayer() {
  displayLink_.stop();
  graph_.stop();
}

StemPlayer::Decoded StemPlayer::decode(const std::vector<std::pair<QString, std::filesystem::path>>& stems,
                                       const std::atomic<bool>* abandon) {
  Decoded decoded;
  try {
    for (const auto& [name, url] : stems) {
      // Looked at between stems only, so a stem being decoded is finished first. The exception
      // lands in the catch below and is returned as the failure, like an unreadable file.
      if (abandon && abandon->load()) throw std::runtime_error("the load was abandoned");
      AudioFileReader reader(url);  // throws; the stems before stay
      auto data = std::make_shared<audiograph::AudioData>();
      data->sampleRate = reader.sampleRate();
      data->planes = reader.readAll();
      decoded.stems.push_back({name, url, std::move(data), computePeaks(url, kPeakCount)});
    }
  } catch (...) {
    // Kept rather than thrown, so that the stems already decoded go back with it; install() throws
    // it again.
    decoded.failure = std::current_exception();
  }
  return decoded;
}

void StemPlayer::load(const std::vector<std::pair<QString, std::filesystem::path>>& stems) { install(decode(stems)); }

void StemPlayer::install(Decoded decoded) {
  stop();
  for (auto& [name, stem] : stems_) graph_.detach(stem.player);
  stems_.clear();
  tracks_.clear();
  // The previous song's audio is gone now; hand its pages back at once
  // rather than keep them for the allocator's next use.
  releaseFreedMemory();
  emit tracksChanged();
  std::int64_t longest = 0;
  for (auto& decodedStem : decoded.stems) {
    sampleRate_ = decodedStem.data->sampleRate;
    longest = std::max(longest, decodedStem.data->length());
    Stem stem{std::move(decodedStem.data), std::make_shared<audiograph::PlayerNode>(),
              std::make_shared<audiograph::MixerNode>()};
    // The output was opened at the graph's rate; a new rate needs a new one.
    if (graph_.isRunning() && graph_.sampleRate() != sampleRate_) graph_.stop();
    graph_.setSampleRate(sampleRate_);
    graph_.attach(stem.player, stem.mixer);
    stems_[decodedStem.name] = stem;
    tracks_.push_back({decodedStem.name, decodedStem.url, 1.0f, false, false, std::move(decodedStem.peaks)});
    emit tracksChanged();
  }
  // Thrown only after the stems that could be read are attached and listed; the steps below are
  // then skipped.
  if (decoded.failure) std::rethrow_exception(decoded.failure);
  // The longest stem sets the duration: 441,000 frames at 44,100 Hz make 10 s.
  const double duration = sampleRate_ > 0 ? static_cast<double>(longest) / sampleRate_ : 0;
  if (duration_ != duration) {
    duration_ = duration;
    emit durationChanged();
  }
  setCurrentTime(0);
  graph_.prepare();
  applyMix();
}

bool StemPlayer::audible(const Track& track, bool anySoloed) const {
  // Mute wins over solo: a track both muted and soloed is silent, yet it still counts as soloed
  // and so silences the tracks that are not.
  return !track.muted && (!anySoloed || track.soloed);
}

void StemPlayer::applyMix() {
  const bool anySoloed = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.soloed; });
  for (const auto& track : tracks_) {
    auto it = stems_.find(track.id);
    // Every mixer is set, since one solo changes what the other tracks give. The track keeps its
    // own volume, which returns when it is audible again.
    if (it != stems_.end()) it->second.mixer->setOutputVolume(audible(track, anySoloed) ? track.volume : 0.0f);
  }
}

void StemPlayer::play() {
  if (tracks_.empty() || isPlaying_) return;
  // pause() and stop() silence the players but leave the graph running, so resuming skips the
  // start.
  if (!graph_.isRunning() && (!system_ || !graph_.start(*system_)))
    throw std::runtime_error("the stem player's audio graph could not start");
  schedule(currentTime_);
  setPlaying(true);
  startTimer();
}

void StemPlayer::schedule(double from) {
  const auto startFrame = static_cast<std::int64_t>(from * sampleRate_);
  // One start time a little ahead of now is shared by the stems, so they begin together although
  // they are scheduled one after another.
  const sim::HostTime at =
      clock_.now() + static_cast<sim::HostTime>(kStartDelaySeconds * static_cast<double>(sim::kHostTicksPerSecond));
  startHostOffset_ = from;
  graph_.change([&] {
    for (auto& [name, stem] : stems_) {
      const std::int64_t left = stem.data->length() - startFrame;
      if (left < 1) continue;  // this stem ended before the position
      stem.player->scheduleSegment(stem.data, startFrame, left, at);
      stem.player->play(at);
    }
  });
}

void StemPlayer::startTimer() {
  displayLink_.stop();
  timerStart_ = clock_.now();
  displayLink_.start();
}

void StemPlayer::updatePosition() {
  if (!isPlaying_) return;
  const double elapsed = static_cast<double>(clock_.now() - timerStart_) / static_cast<double>(sim::kHostTicksPerSecond);
  // A play from 30 s that has run for 1.5 s stands at 31.5 s. Each start sets both terms anew:
  // schedule() the offset, startTimer() the zero of the elapsed time.
  const double t = elapsed + startHostOffset_;
  setCurrentTime(std::min(duration_, t));
  // The end rewinds: stop() sets the position back to 0, so the next play() begins at the start.
  if (t >= duration_) stop();
}

void StemPlayer::stopPlayers() {
  graph_.change([&] {
    for (auto& [name, stem] : stems_) stem.player->stop();
  });
}

void StemPlayer::pause() {
  if (!isPlaying_) return;
  setCurrentTime(std::min(duration_, currentTime_));
  stopPlayers();
  setPlaying(false);
  displayLink_.stop();
}

void StemPlayer::stop() {
  stopPlayers();
  setPlaying(false);
  setCurrentTime(0);
  displayLink_.stop();
}

void StemPlayer::seek(double seconds) {
  setCurrentTime(std::clamp(seconds, 0.0, duration_));
  // A paused song only moves its position, which play() then picks up; a playing one is stopped
  // and scheduled again from there.
  if (!isPlaying_) return;
  stopPlayers();
  schedule(currentTime_);
  startTimer();
}

void StemPlayer::editTrack(const QString& stem, const std::function<void(Track&)>& edit) {
  auto it = std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == stem; });
  if (it != tracks_.end()) {
    edit(*it);
    emit tracksChanged();
  }
  applyMix();
}

void StemPlayer::setVolume(const QString& stem, float volume) {
  editTrack(stem, [volume](Track& t) { t.volume = volume; });
}

void StemPlayer::toggleMute(const QString& stem) {
  editTrack(stem, [](Track& t) { t.muted = !t.muted; });
}

void StemPlayer::toggleSolo(const QString& stem) {
  editTrack(stem, [](Track& t) { t.soloed = !t.soloed; });
}

void StemPlayer::setPlaying(bool playing) {
  if (isPlaying_ == playing) return;
  isPlaying_ = playing;
  emit isPlayingChanged();
}

void StemPlayer::setCurrentTime(double seconds) {
  if (currentTime_ == seconds) return;
  currentTime_ = seconds;
  emit currentTimeChanged();
}

std::vector<float> StemPlayer::computePeaks(const std::filesystem::path& url, int count) {
  std::vector<float> peaks;
  try {
    AudioFileReader reader(url);
    const std::int64_t length = reader.length();
    if (length <= 0 || count <= 0) return peaks;
    // Rounding down can give more than `count` peaks: 1,000 frames for 300 peaks make buckets of
    // 3, so 333 full ones and a last one of 1 frame. A file shorter than `count` gives one peak a
    // frame.
    const std::int64_t bucket = std::max<std::int64_t>(1, length / count);
    constexpr std::int64_t kChunk = 65536;
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(reader.channelCount()), std::vector<float>(kChunk));
    std::vector<float*> pointers;
    for (auto& p : planes) pointers.push_back(p.data());
    float maximum = 0;
    // Carried over from one read to the next, since a bucket need not end where a chunk does.
    std::int64_t inBucket = 0;
    for (;;) {
      const std::int64_t n = reader.read(pointers.data(), kChunk);
      if (n == 0) break;
      for (std::int64_t i = 0; i < n; ++i) {
        for (const auto& plane : planes) {
          const float v = std::fabs(plane[static_cast<std::size_t>(i)]);
          if (v > maximum) maximum = v;  // NaN never compares greater
        }
        if (++inBucket == bucket) {
          peaks.push_back(maximum);
          maximum = 0;
          inBucket = 0;
        }
      }
    }
    if (inBucket > 0) peaks.push_back(maximum);
  } catch (const std::exception&) {
    // An unreadable file gives an empty or shortened overview.
  }
  return peaks;
}

void StemPlayer::exportMix(const std::filesystem::path& destination) {
  const bool anySoloed = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.soloed; });
  std::vector<std::pair<std::unique_ptr<AudioFileReader>, float>> selected;
  std::int64_t longest = 0;
  for (const auto& track : tracks_) {
    // Silent tracks are left out before their files are opened, so they affect neither the length
    // nor the format of the mix.
    if (!audible(track, anySoloed) || !(track.volume > 0)) continue;
    auto reader = std::make_unique<AudioFileReader>(track.url);
    longest = std::max(longest, reader->length());
    selected.emplace_back(std::move(reader), track.volume);
  }
  if (selected.empty()) throw StemPlayerError(1);
  // The last audible track sets the rate and channel count of the mix.
  const AudioFileReader& last = *selected.back().first;
  const int channels = last.channelCount();

  // Written beside the target under a name of its own, then renamed over it
  // once complete: a failed export never leaves a partial file behind.
  const auto temporary = destination.parent_path() /
                         ("." + destination.stem().string() + "-" +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() +
                          destination.extension().string());
  try {
    auto file = recording::makeAudioFileForWriting(temporary, sixteenBitWav(last.sampleRate(), channels));
    constexpr std::int64_t kChunk = 65536;
    media::PCMBuffer mix(file->processingFormat(), kChunk);
    std::vector<std::vector<float>> read(static_cast<std::size_t>(channels), std::vector<float>(kChunk));
    std::vector<float*> readPointers;
    for (auto& p : read) readPointers.push_back(p.data());
    for (std::int64_t position = 0; position < longest;) {
      const std::int64_t chunk = std::min(longest - position, kChunk);
      // The stems are added onto the buffer, so the previous chunk's sum must be cleared first.
      for (int c = 0; c < channels; ++c) std::fill_n(mix.floatChannel(c), kChunk, 0.0f);
      std::int64_t most = 0;
      for (auto& [reader, volume] : selected) {
        const std::int64_t n = reader->read(readPointers.data(), chunk);
        for (int c = 0; c < std::min(channels, reader->channelCount()); ++c) {
          float* out = mix.floatChannel(c);
          for (std::int64_t i = 0; i < n; ++i) out[i] += read[static_cast<std::size_t>(c)][i] * volume;
        }
        // A stem that ended earlier reads fewer frames and adds nothing more; the chunk is as long
        // as the stem that gave the most.
        most = std::max(most, n);
      }
      // Ends the loop when the readers give less than the length they announced; position would
      // otherwise never advance.
      if (most == 0) break;
      // The 16-bit file clamps what lies beyond full scale.
      mix.setFrameLength(static_cast<std::uint32_t>(most));
      file->write(mix);
      position += most;
    }
    // Closed before the rename, so what appears at the destination is a finished file.
    file->close();
    std::filesystem::rename(temporary, destination);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace pelorin::stems
