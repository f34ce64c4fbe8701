#pragma once
// What the job server answers, apart from HTTP: the health check, the state
// of a job and the start of a job.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "JobQueue.h"
#include "JobTable.h"
#include "JsonValue.h"
#include "Separator.h"

namespace veltrum::cli {

// Status code and compact JSON body of one answer.
struct Answer {
  int status = 200;
  std::string body;
};

Answer json_response(const JsonValue& value);
// {"error": message}
Answer error_response(int status, const std::string& message);

class JobService {
 public:
  // `job_limit`: jobs run at once (0: one per processor core).
  explicit JobService(std::shared_ptr<const Separator> separator, std::size_t job_limit = 0);

  // A request that needs no body: GET "/health", GET "/jobs/{id}" (the id is
  // the raw rest of the target, query included), 404 for everything else.
  Answer route(std::string_view method, std::string_view target) const;

  // POST "/separate": reads the body, inserts the job's record, then queues
  // the job, so the new id is known to route() before this answers.
  Answer separate(std::string_view body);

 private:
  Answer job(const std::string& id) const;

  std::shared_ptr<const Separator> separator_;
  std::shared_ptr<JobTable> table_ = std::make_shared<JobTable>();
  std::atomic<std::uint64_t> next_job_{0};
  // Last, so that it is destroyed (waiting for its jobs) first.
  JobQueue queue_;
};

}  // namespace veltrum::cli
