// The engine's effects: the reverb unit behind the spatial-audio switch and
// the now-playing monitor. The render path gets its stages in the constructor
// and the meter tick publishes the switch and the spectrum.
#include "AudioEngine.h"
#include "MprisNowPlaying.h"
#include "RingFolder.h"

namespace pelorin::audio {

std::unique_ptr<NowPlayingMonitor> AudioEngine::createNowPlaying(MainQueue& queue,
                                                                const workspace::Workspace& workspace) {
  // The per-application files sit with the ring files, so a test's private
  // ring folder holds them too.
  NowPlayingFiles files{ring::ringFilePath(ring::kClientFileName), ring::ringFilePath(ring::kVolumeFileName)};
  return std::make_unique<NowPlayingMonitor>(queue, workspace, nowplaying::MprisNowPlaying::load(queue),
                                             std::move(files));
}

void AudioEngine::setUpReverb() {
  reverb_.setUp(sampleRate_, spatialAudio_->dryWetMix(), spatialAudio_->environment());
  // Room and mix reach the unit at once; the switch only through the meter tick.
  std::weak_ptr<bool> weak = alive_;
  spatialAudio_->setOnParametersChanged([this, weak] {
    if (weak.lock()) applyReverbParameters();
  });
}

void AudioEngine::applyReverbParameters() {
  reverb_.applyParameters(spatialAudio_->dryWetMix(), spatialAudio_->environment());
}

}  // namespace pelorin::audio
