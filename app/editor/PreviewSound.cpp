/*
 * Plays the sound of a timeline's clips in step with a starting position. decode turns the clips
 * into pieces of sample data without touching the object; install gives each piece its own player
 * in the graph; start schedules the players against the host clock. stop silences the players but
 * leaves the graph running, so the next start need not open the output again.
 */
#include "PreviewSound.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "AudioClock.h"
#include "AudioFileReader.h"
#include "hal/AudioSystem.h"
#include "log/Logger.h"

namespace pelorin::editor {

namespace {
const log::Logger& logger() {
  static const log::Logger instance("Editor");
  return instance;
}
}  // namespace

PreviewSound::Decoded PreviewSound::decode(const std::vector<PlayerSegment>& segments) {
  Decoded decoded;
  std::map<std::filesystem::path, std::shared_ptr<const audiograph::AudioData>> files;
  double timeline = 0;
  for (const PlayerSegment& segment : segments) {
    const double start = segment.start.seconds(), end = segment.end.seconds();
    const double length = std::max(0.0, end - start);
    // Each path is read at most once, however many clips use it. A failed read leaves a null
    // entry, so it is not tried again.
    auto [it, added] = files.try_emplace(segment.path);
    if (added) {
      try {
        audiograph::AudioFileReader reader(segment.path, decoded.sampleRate);
        auto data = std::make_shared<audiograph::AudioData>();
        data->sampleRate = reader.sampleRate();
        data->planes = reader.readAll();
        // The first file that can be read sets the rate for all; later readers are given it.
        if (decoded.sampleRate == 0) decoded.sampleRate = data->sampleRate;
        it->second = std::move(data);
      } catch (const std::exception&) {
        // A clip without a sound track (or with one that cannot be read) is
        // a silent stretch of the preview.
      }
    }
    if (it->second && length > 0) {
      const double rate = decoded.sampleRate;
      const auto first = static_cast<std::int64_t>(std::llround(start * rate));
      // Both ends are rounded before subtracting, so clips cut at the same time meet on the same
      // sample. At 48000 Hz, 1.5 to 2.25 seconds gives first 72000 and count 36000.
      const auto count = static_cast<std::int64_t>(std::llround(end * rate)) - first;
      decoded.pieces.push_back({it->second, first, count, timeline});
    }
    // Silent clips advance the timeline too, keeping later sound in its place.
    timeline += length;
  }
  return decoded;
}

PreviewSound::PreviewSound(sim::AudioSystem* system, sim::AudioClock& clock) : system_(system), clock_(clock) {}

PreviewSound::~PreviewSound() { graph_.stop(); }

void PreviewSound::install(Decoded decoded) {
  // Players are silenced before they are detached and replaced.
  stop();
  for (const Voice& voice : pieces_) graph_.detach(voice.player);
  pieces_.clear();
  if (decoded.sampleRate > 0) {
    rate_ = decoded.sampleRate;
    // The output is opened at the graph's rate; a new rate needs a new one.
    if (graph_.isRunning() && graph_.sampleRate() != rate_) graph_.stop();
    graph_.setSampleRate(rate_);
  }
  for (Piece& piece : decoded.pieces) {
    Voice voice{std::move(piece), std::make_shared<audiograph::PlayerNode>()};
    graph_.attach(voice.player, mixer_);
    pieces_.push_back(std::move(voice));
  }
}

void PreviewSound::start(double seconds) {
  stop();
  if (pieces_.empty()) return;
  if (system_ && !graph_.isRunning() && !graph_.start(*system_)) {
    // Logged once only, and the scheduling below goes on regardless.
    if (!startFailed_) logger().error("The preview's sound cannot reach the output device");
    startFailed_ = true;
  }
  // Read once for all pieces, so the gaps between them stay exact.
  const sim::HostTime now = clock_.now();
  graph_.change([&] {
    for (Voice& voice : pieces_) {
      const Piece& piece = voice.piece;
      const double pieceSeconds = static_cast<double>(piece.count) / rate_;
      // For a 4 second piece starting at 10 and a rate of 48000: from 12, into is 2, so 96000
      // samples are skipped and the rest plays at once; from 7, into is -3, so the whole piece
      // waits 3 seconds; from 14 it is left out.
      const double into = seconds - piece.timelineStart;
      if (into >= pieceSeconds) continue;  // already heard
      const auto skipped = into > 0 ? static_cast<std::int64_t>(std::llround(into * rate_)) : 0;
      const double wait = into < 0 ? -into : 0;
      const sim::HostTime at = now + static_cast<sim::HostTime>(std::llround(wait * sim::kHostTicksPerSecond));
      voice.player->scheduleSegment(piece.data, piece.first + skipped, piece.count - skipped, at);
      voice.player->play(at);
    }
  });
}

void PreviewSound::stop() {
  graph_.change([&] {
    for (Voice& voice : pieces_) voice.player->stop();
  });
}

}  // namespace pelorin::editor
