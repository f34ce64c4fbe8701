#pragma once
// The audio recorder's file formats, in the order they are offered, with
// the name shown to the user, the file extension and the file settings.
#include <array>
#include <string_view>

#include "AudioFileSettings.h"

namespace pelorin::recording {

enum class RecordingFormat { wav, m4a, aiff };

inline constexpr std::array<RecordingFormat, 3> kAllRecordingFormats{RecordingFormat::wav, RecordingFormat::m4a,
                                                                     RecordingFormat::aiff};

// "WAV", "M4A", "AIFF".
std::string_view rawValue(RecordingFormat format);
// "wav", "m4a", "aiff".
std::string_view fileExtension(RecordingFormat format);
// WAV and AIFF: 48 kHz stereo 32-bit float (little- and big-endian);
// M4A: 48 kHz stereo AAC at 256 kbit/s, high quality.
media::AudioFileSettings fileSettings(RecordingFormat format);

}  // namespace pelorin::recording
