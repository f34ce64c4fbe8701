#pragma once
// What `analyze` measured of one song. Every property that could not be
// measured is absent (the job record prints it as null); the values that are
// present are always finite.
#include <optional>
#include <string>

namespace veltrum {

struct AnalysisResult {
  std::optional<std::string> key;  // "C# Minor": tonic name, then "Major" or "Minor"
  float key_confidence = 0.0f;     // 0 to 1; 0 whenever key is absent
  std::optional<float> bpm;        // whole number, 59 to 215
  std::optional<float> lufs;       // integrated loudness (ITU-R BS.1770)
  std::optional<float> peak_db;    // sample peak in dB relative to full scale
};

}  // namespace veltrum
