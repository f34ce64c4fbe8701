/*
 * Turns request text into JSON answers and starts jobs without waiting for them. A POST body is
 * checked, parsed, given an id and queued; from then on the job and later GET requests meet only
 * in the shared table, where the job writes its progress and route reads it.
 */
#include "JobService.h"

#include "JobRunner.h"
#include "Utf8.h"
#include "Version.h"

namespace veltrum::cli {
namespace {

constexpr std::string_view kJobsPrefix = "/jobs/";

JsonValue health() {
  JsonValue::Array stems;
  for (const Stem stem : kStems) stems.emplace_back(std::string(stem_name(stem)));
  return JsonValue::Object{
      {"model_loaded", true}, {"stems", std::move(stems)}, {"status", "ok"}, {"version", kVersion}};
}

}  // namespace

Answer json_response(const JsonValue& value) { return Answer{200, value.dump()}; }

Answer error_response(int status, const std::string& message) {
  return Answer{status, JsonValue(JsonValue::Object{{"error", message}}).dump()};
}

JobService::JobService(std::shared_ptr<const Separator> separator, std::size_t job_limit)
    : separator_(std::move(separator)), queue_(job_limit) {}

Answer JobService::route(std::string_view method, std::string_view target) const {
  if (method == "GET") {
    if (target == "/health") return json_response(health());
    if (target.starts_with(kJobsPrefix)) return job(std::string(target.substr(kJobsPrefix.size())));
  }
  return error_response(404, "not found");
}

Answer JobService::job(const std::string& id) const {
  const auto record = table_->find(id);
  if (!record) return error_response(404, "no such job");
  return json_response(to_json(*record));
}

Answer JobService::separate(std::string_view body) {
  if (!is_valid_utf8(body)) return error_response(400, "could not read body");
  auto request = parse_separate_request(body);
  if (!request) return error_response(400, "bad json: " + request.error());

  // The counter yields its old value, so the first id is "job-0", and concurrent calls cannot get
  // the same number.
  const std::string id = "job-" + std::to_string(next_job_.fetch_add(1));
  JobState record;
  record.id = id;
  // Has to precede push: a worker may start at once, and its updates go to this record by id.
  table_->insert(std::move(record));
  // The job outlives this call, so the closures own the request and share the table and separator
  // instead of referring to locals.
  queue_.push([id, request = std::move(*request), table = table_,
               separator = separator_] { run_job(id, request, *table, *separator); },
              [id, table = table_](const std::string& reason) { table->update(id, job_change::Failed{reason}); });
  // Sent even if no thread could be started; that failure shows in the job's record.
  return json_response(JsonValue::Object{{"job_id", id}});
}

}  // namespace veltrum::cli
