#pragma once
// The file settings of the Stem Studio's WAV files (decoded songs and the
// exported mix): linear PCM, 16-bit little-endian integers, at a given rate
// and channel count.
#include "AudioFileSettings.h"

namespace pelorin::stems {

inline media::AudioFileSettings sixteenBitWav(double sampleRate, int channels) {
  media::AudioFileSettings settings;
  settings.formatID = media::kAudioFormatLinearPCM;
  settings.sampleRate = sampleRate;
  settings.numberOfChannels = channels;
  settings.linearPCMBitDepth = 16;
  settings.linearPCMIsFloat = false;
  settings.linearPCMIsBigEndian = false;
  return settings;
}

}  // namespace pelorin::stems
