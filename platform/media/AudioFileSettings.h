#pragma once
// The settings an audio file is created with: the sample encoding and, for
// AAC, the encoder's bit rate and quality. Members left empty are not set.
#include <cstdint>
#include <optional>

#include "core/FourCC.h"

namespace pelorin::media {

inline constexpr FourCC kAudioFormatLinearPCM = fourcc("lpcm");
inline constexpr FourCC kAudioFormatMPEG4AAC = fourcc("aac ");

// Encoder quality levels (0 … 127).
inline constexpr int kAudioQualityMin = 0;
inline constexpr int kAudioQualityLow = 32;
inline constexpr int kAudioQualityMedium = 64;
inline constexpr int kAudioQualityHigh = 96;
inline constexpr int kAudioQualityMax = 127;

struct AudioFileSettings {
  FourCC formatID = kAudioFormatLinearPCM;
  double sampleRate = 48000;
  int numberOfChannels = 2;
  std::optional<int> linearPCMBitDepth;
  std::optional<bool> linearPCMIsFloat;
  std::optional<bool> linearPCMIsBigEndian;
  std::optional<bool> linearPCMIsNonInterleaved;
  std::optional<int> encoderAudioQuality;
  std::optional<std::int64_t> encoderBitRate;
};

}  // namespace pelorin::media
