#pragma once
// One separation job as the job table keeps it and the job protocol shows it.
#include <optional>
#include <string>
#include <vector>

#include "JsonValue.h"

namespace veltrum::cli {

// One written stem file.
struct StemOut {
  std::string name;  // "vocals"
  std::string path;  // as the job built it
};

struct JobState {
  std::string id;                   // "job-N"
  std::string status = "queued";    // "queued", "running", "done" or "error"
  float progress = 0.0f;            // 0 to 1
  std::vector<StemOut> stems;       // set once, when done
  std::optional<std::string> error; // the outermost message of a failure
  std::optional<float> bpm;
  std::optional<std::string> key;
  float key_confidence = 0.0f;
  std::optional<float> lufs;
  std::optional<float> peak_db;
};

// The job record object: every member always present, absent values null.
JsonValue to_json(const JobState& job);

}  // namespace veltrum::cli
