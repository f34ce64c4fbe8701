#pragma once
// Every job of one server by id, behind one lock that is held only for one
// insertion, one copy or one change, never while a job works.
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "AnalysisResult.h"
#include "JobState.h"

namespace veltrum::cli {

// The changes a job makes to its record; each touches only its own fields.
namespace job_change {
struct Running {};
struct Analysis {
  AnalysisResult result;
};
struct Progress {
  float value;
};
struct Done {
  std::vector<StemOut> stems;
};
struct Failed {
  std::string message;
};
}  // namespace job_change

using JobChange = std::variant<job_change::Running, job_change::Analysis, job_change::Progress,
                               job_change::Done, job_change::Failed>;

class JobTable {
 public:
  void insert(JobState job);
  // A copy of the record as it is now.
  std::optional<JobState> find(const std::string& id) const;
  // Does nothing when no job has that id.
  void update(const std::string& id, JobChange change);

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, JobState> jobs_;
};

}  // namespace veltrum::cli
