/*
 * Runs a separation engine as a child process and talks to it over HTTP on the loopback address.
 * ensureRunning() has to succeed first: it launches the engine and stores the port read from its
 * output in port_, without which startJob() and fetchJobState() fail with badResponse. Both
 * requests go through exchange(), which opens a connection for each one, and their answers are
 * parsed as JSON without exceptions. process_, inFlight_ and released_ are shared with release(),
 * which may come from another thread, so they are changed under mutex_ while the blocking waits
 * run outside it.
 */
#include "VeltrumClient.h"

#include <httplib.h>

#include <sys/wait.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "ModelLocation.h"
#include "core/Resources.h"

namespace pelorin::stems {

namespace {
using Kind = VeltrumError::Kind;
using nlohmann::json;

VeltrumError fail(Kind kind, std::string detail = {}) { return VeltrumError{kind, std::move(detail)}; }

// A required member of the given JSON type, or a decoding error.
template <typename T>
std::expected<T, VeltrumError> required(const json& object, const char* key, json::value_t type) {
  const auto it = object.find(key);
  // number_float stands for any JSON number here: a progress of 1, which the parser stores as an
  // integer, is accepted just like 0.5. Other types have to match exactly, so a null member fails
  // as a wrong type.
  const bool number = type == json::value_t::number_float;
  if (it == object.end()) return std::unexpected(fail(Kind::decoding, std::string("missing member \"") + key + "\""));
  if (number ? !it->is_number() : it->type() != type)
    return std::unexpected(fail(Kind::decoding, std::string("member \"") + key + "\" has the wrong type"));
  return it->get<T>();
}

// A member that is absent or null gives an empty optional, but one that is present with the wrong
// type is still an error.
template <typename T>
std::expected<std::optional<T>, VeltrumError> optional(const json& object, const char* key, json::value_t type) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<T>();
  auto value = required<T>(object, key, type);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(*value);
}

// One path segment, percent-encoded except for the unreserved characters.
std::string pathSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because std::isalnum() must not get a negative value and c >>
  // 4 has to stay within kHex. "a/b" becomes "a%2Fb": the slash is 0x2F, so kHex[2] and kHex[15]
  // follow the percent sign.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The time limits make a request to a hung engine fail in the end: 10 seconds to connect, 60
// seconds for a read or a write.
std::unique_ptr<httplib::Client> connect(std::uint16_t port) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_connection_timeout(std::chrono::seconds(10));
  client->set_read_timeout(std::chrono::seconds(60));
  client->set_write_timeout(std::chrono::seconds(60));
  return client;
}
}  // namespace

// Only jobFailed adds detail to a fixed text. launch, network, decoding and cancelled reach the
// default and show detail alone, which is empty for the cancelled errors made in this class.
std::string VeltrumError::errorDescription() const {
  switch (kind) {
    case Kind::binaryNotFound: return "No se encontró el motor veltrum.";
    case Kind::modelNotFound: return "No se encontró el modelo de separación.";
    case Kind::startTimeout: return "El motor tardó demasiado en iniciar.";
    case Kind::badResponse: return "Respuesta inválida del motor.";
    case Kind::jobFailed: return "La separación falló: " + detail;
    case Kind::modelUnreadable:
      return "El modelo de separación estaba dañado. Se descargará de nuevo la próxima vez que importes una "
             "canción.";
    default: return detail;
  }
}

VeltrumClient::~VeltrumClient() { release(); }  // the engine gets SIGTERM; nobody waits for it

// Holding the mutex keeps both pointers valid during the calls: exchange() clears inFlight_ under
// it before its client is destroyed, and ensureRunning() moves process_ out under it. released_ is
// never set back, so a released client stays unusable.
void VeltrumClient::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  if (inFlight_) inFlight_->stop();
  if (process_) {
    process_->cancel();
    // A request that slipped past stop() fails once the engine is gone.
    process_->terminate();
  }
}

VeltrumResult<void> VeltrumClient::ensureRunning() {
  // An engine that has ended since (killed, crashed) is started afresh.
  if (port_ && process_ && !process_->exitStatus()) return {};
  // The old port is dropped before anything can fail, so that after a failed start the requests
  // are refused instead of going to the port of an engine that has ended.
  port_.reset();
  const auto executable = findResource("veltrum", "");
  if (!executable) return std::unexpected(fail(Kind::binaryNotFound));
  const auto model = modelFileURL();
  std::error_code error;
  // The error_code overload does not throw; a path that cannot be examined counts as a missing
  // model.
  if (!std::filesystem::exists(model, error)) return std::unexpected(fail(Kind::modelNotFound));

  // An engine left from a failed start is told to stop before another starts.
  std::unique_ptr<EngineProcess> previous;
  {
    // The old engine is moved out under the lock but destroyed after it, so release() sees either
    // a whole engine or none and does not have to wait for the destruction.
    std::lock_guard lock(mutex_);
    if (released_) return std::unexpected(fail(Kind::cancelled));
    previous = std::move(process_);
  }
  previous.reset();
  // No port is fixed up front: 0 is passed, and the real number is read back by readPort() below.
  auto launched = EngineProcess::launch(*executable, {"serve", "--port", "0", "--model", model.string()});
  if (!launched) return std::unexpected(fail(Kind::launch, launched.error()));
  // The raw pointer stays valid when ownership moves to process_, and lets readPort() block
  // without the mutex, which release() needs in order to cancel it.
  EngineProcess* process = launched->get();
  {
    std::lock_guard lock(mutex_);
    process_ = std::move(*launched);
    // A release() that came during the launch found process_ empty, so the new engine is cancelled
    // here before the wait for its port begins.
    if (released_) process_->cancel();
  }
  log_.info("veltrum launched: %s", executable->c_str());
  auto port = process->readPort(startupTimeout_);
  if (!port) {
    // The cause has to be worked out first, because startFailure() still reads process_. Only then
    // is the engine moved out under the lock, and it is destroyed once the lock is gone.
    const VeltrumError failure = startFailure(port.error(), model);
    std::unique_ptr<EngineProcess> failed;
    {
      std::lock_guard lock(mutex_);
      failed = std::move(process_);
    }
    return std::unexpected(failure);
  }
  port_ = *port;
  log_.info("veltrum listening on port %ld", static_cast<long>(*port_));
  return {};
}

// Turns a failed wait for the port into the error for the caller. Only an engine whose output
// ended is examined further; it must still be in process_.
VeltrumError VeltrumClient::startFailure(EngineProcess::ReadFailure failure, const std::filesystem::path& model) {
  using Failure = EngineProcess::ReadFailure;
  if (failure == Failure::cancelled) return fail(Kind::cancelled);
  if (failure != Failure::outputEnded) return fail(Kind::startTimeout);
  // An engine that ends at start with status 1 and an error naming the model
  // file could not load it; any other early end stays a failed start.
  const auto status = process_->waitForExit(kExitWait);
  const std::string errors = process_->errorOutput();
  log_.error("veltrum ended before listening: %s", errors.c_str());
  // WIFEXITED comes before WEXITSTATUS because an engine killed by a signal has no exit status to
  // read.
  if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 1) return fail(Kind::startTimeout);
  // Each "Error: " is searched only to the end of its own line, so a model path printed on another
  // line does not count. On a last line without a newline, end is npos and end - at is still
  // larger than the rest, which substr() cuts to the end of the text.
  for (std::size_t at = errors.find("Error: "); at != std::string::npos; at = errors.find("Error: ", at + 1)) {
    const std::size_t end = errors.find('\n', at);
    if (errors.substr(at, end == std::string::npos ? std::string::npos : end - at).find(model.string()) !=
        std::string::npos)
      return fail(Kind::modelUnreadable, errors.substr(at, end - at));
  }
  return fail(Kind::startTimeout);
}

// Gives back the answer's body whatever its HTTP status, so the callers have to judge the body.
// Needs port_ to be set, which both callers check.
template <typename Send>
VeltrumResult<std::string> VeltrumClient::exchange(Send send) {
  auto client = connect(*port_);
  {
    // Checking released_ and publishing the client under one lock leaves no gap: release() either
    // came before and is seen here, or finds the client in inFlight_ and stops it.
    std::lock_guard lock(mutex_);
    if (released_) return std::unexpected(fail(Kind::cancelled));
    inFlight_ = client.get();
  }
  auto answer = send(*client);
  {
    // inFlight_ is cleared before client goes out of scope, so release() cannot stop a destroyed
    // client. The second check reports a cut connection as cancelled instead of network, and also
    // drops an answer that arrived just before the release.
    std::lock_guard lock(mutex_);
    inFlight_ = nullptr;
    if (released_) return std::unexpected(fail(Kind::cancelled));
  }
  if (!answer) return std::unexpected(fail(Kind::network, httplib::to_string(answer.error())));
  return answer->body;
}

VeltrumResult<std::string> VeltrumClient::startJob(const std::string& inputPath, const std::string& outputDir) {
  if (!port_) return std::unexpected(fail(Kind::badResponse));
  const std::string body = json{{"input", inputPath}, {"output_dir", outputDir}}.dump();
  // The post carries no Content-Type of its own. A body handed over whole
  // would be labelled "text/plain" by the HTTP library; one handed over by
  // a content provider of known length is sent as it is.
  const auto answer = exchange([&](httplib::Client& client) {
    // The provider refers to body by reference, which holds because Post() returns only after the
    // request has ended.
    return client.Post(
        "/separate", body.size(),
        [&body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(body.data() + offset, length);
        },
        "");
  });
  if (!answer) return std::unexpected(answer.error());
  // With the last argument false, bad JSON gives a discarded value instead of an exception. Text
  // that is not JSON is a decoding error, while valid JSON without a string job_id, such as
  // {"job_id": 7}, is a badResponse.
  const json parsed = json::parse(*answer, nullptr, false);
  if (parsed.is_discarded()) return std::unexpected(fail(Kind::decoding, "the answer is not JSON"));
  if (!parsed.is_object()) return std::unexpected(fail(Kind::badResponse));
  const auto id = parsed.find("job_id");
  if (id == parsed.end() || !id->is_string()) return std::unexpected(fail(Kind::badResponse));
  return id->get<std::string>();
}

VeltrumResult<VeltrumClient::JobState> VeltrumClient::fetchJobState(const std::string& jobId) {
  if (!port_) return std::unexpected(fail(Kind::badResponse));
  // The id goes into the path as one encoded segment.
  const auto path = "/jobs/" + pathSegment(jobId);
  const auto answer = exchange([&](httplib::Client& client) { return client.Get(path); });
  if (!answer) return std::unexpected(answer.error());
  return decodeJobState(*answer);
}

// Any fault rejects the whole record, so callers never get a half-filled JobState. Members not
// named here are ignored.
VeltrumResult<VeltrumClient::JobState> VeltrumClient::decodeJobState(const std::string& body) {
  const json record = json::parse(body, nullptr, false);
  if (record.is_discarded()) return std::unexpected(fail(Kind::decoding, "the job record is not JSON"));
  if (!record.is_object()) return std::unexpected(fail(Kind::decoding, "the job record is not an object"));
  using T = json::value_t;
  JobState job;
  // All four are read before the first check, so the checks below decide which error wins: a
  // record lacking both id and stems reports id.
  auto id = required<std::string>(record, "id", T::string);
  auto status = required<std::string>(record, "status", T::string);
  auto progress = required<double>(record, "progress", T::number_float);
  auto stems = required<json>(record, "stems", T::array);
  if (!id) return std::unexpected(id.error());
  if (!status) return std::unexpected(status.error());
  if (!progress) return std::unexpected(progress.error());
  if (!stems) return std::unexpected(stems.error());
  job.id = *id, job.status = *status, job.progress = *progress;
  // An empty array is valid and leaves job.stems empty.
  for (const json& stem : *stems) {
    if (!stem.is_object()) return std::unexpected(fail(Kind::decoding, "a stem is not an object"));
    auto name = required<std::string>(stem, "name", T::string);
    auto path = required<std::string>(stem, "path", T::string);
    if (!name) return std::unexpected(name.error());
    if (!path) return std::unexpected(path.error());
    job.stems.push_back({*name, *path});
  }
  auto error = optional<std::string>(record, "error", T::string);
  auto bpm = optional<double>(record, "bpm", T::number_float);
  auto key = optional<std::string>(record, "key", T::string);
  auto confidence = optional<double>(record, "key_confidence", T::number_float);
  auto lufs = optional<double>(record, "lufs", T::number_float);
  auto peak = optional<double>(record, "peak_db", T::number_float);
  if (!error) return std::unexpected(error.error());
  if (!bpm) return std::unexpected(bpm.error());
  if (!key) return std::unexpected(key.error());
  if (!confidence) return std::unexpected(confidence.error());
  if (!lufs) return std::unexpected(lufs.error());
  if (!peak) return std::unexpected(peak.error());
  // The dereferenced values are themselves optionals, so a measurement the engine left out stays
  // empty in the job and is not mistaken for 0.
  job.error = *error, job.bpm = *bpm, job.key = *key, job.keyConfidence = *confidence, job.lufs = *lufs,
  job.peakDb = *peak;
  return job;
}

}  // namespace pelorin::stems
