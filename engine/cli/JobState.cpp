/*
 * Turns a job record into the protocol's JSON object; member order does not matter here, as the
 * writer sorts by name.
 */
#include "JobState.h"

namespace veltrum::cli {

// Unset optionals become null, but a job without stems gets an empty array.
JsonValue to_json(const JobState& job) {
  JsonValue::Array stems;
  for (const StemOut& stem : job.stems) stems.push_back(JsonValue::Object{{"name", stem.name}, {"path", stem.path}});
  return JsonValue::Object{
      {"id", job.id},
      {"status", job.status},
      {"progress", job.progress},
      {"stems", std::move(stems)},
      {"error", job.error},
      {"bpm", job.bpm},
      {"key", job.key},
      {"key_confidence", job.key_confidence},
      {"lufs", job.lufs},
      {"peak_db", job.peak_db},
  };
}

}  // namespace veltrum::cli
