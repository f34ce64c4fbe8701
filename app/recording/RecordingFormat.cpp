/*
 * Maps each recording format to its label, file extension and encoder settings; all three formats
 * share 48 kHz stereo.
 */
#include "RecordingFormat.h"

namespace pelorin::recording {

std::string_view rawValue(RecordingFormat format) {
  switch (format) {
    case RecordingFormat::wav: return "WAV";
    case RecordingFormat::m4a: return "M4A";
    case RecordingFormat::aiff: return "AIFF";
  }
  return "";
}

std::string_view fileExtension(RecordingFormat format) {
  switch (format) {
    case RecordingFormat::wav: return "wav";
    case RecordingFormat::m4a: return "m4a";
    case RecordingFormat::aiff: return "aiff";
  }
  return "";
}

media::AudioFileSettings fileSettings(RecordingFormat format) {
  media::AudioFileSettings s;
  s.sampleRate = 48000.0;
  s.numberOfChannels = 2;
  // AAC returns early, so the linear PCM fields below are set only for WAV and AIFF.
  if (format == RecordingFormat::m4a) {
    s.formatID = media::kAudioFormatMPEG4AAC;
    s.encoderAudioQuality = media::kAudioQualityHigh;
    s.encoderBitRate = 256000;
    return s;
  }
  s.formatID = media::kAudioFormatLinearPCM;
  s.linearPCMBitDepth = 32;
  s.linearPCMIsFloat = true;
  // The one setting that differs between the two PCM formats: AIFF samples are big-endian, WAV
  // samples little-endian.
  s.linearPCMIsBigEndian = format == RecordingFormat::aiff;
  s.linearPCMIsNonInterleaved = false;
  return s;
}

}  // namespace pelorin::recording
