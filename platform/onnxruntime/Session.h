#pragma once
// An inference session over one model file. The runtime allows several runs
// of one session at once; callers that want them one at a time lock around
// run() themselves.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "onnxruntime/Environment.h"
#include "onnxruntime/Error.h"
#include "onnxruntime/SessionOptions.h"
#include "onnxruntime/Value.h"

namespace pelorin::ort {

class Session {
 public:
  // The environment must outlive the session; the options need not.
  static Expected<Session> create(const Environment& env, const std::string& modelPath,
                                  const SessionOptions& options);

  const std::vector<std::string>& inputNames() const { return inputNames_; }
  const std::vector<std::string>& outputNames() const { return outputNames_; }

  // Runs the model on the named inputs and returns the named outputs in the
  // order asked for.
  Expected<std::vector<Value>> run(std::span<const char* const> inputNames, std::span<const Value* const> inputs,
                                   std::span<const char* const> outputNames) const;

 private:
  Session(const Api& api, OrtSession* session) : api_(&api), session_(session, api.releaseSession) {}
  Expected<void> readNames();

  const Api* api_;
  std::unique_ptr<OrtSession, void (*)(OrtSession*)> session_;
  std::vector<std::string> inputNames_;
  std::vector<std::string> outputNames_;
};

}  // namespace pelorin::ort
