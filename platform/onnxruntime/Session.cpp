/*
 * Creates a session from a model file, reads its input and output names once, and runs it.
 * Creation wraps the raw handle first and then fills the name lists, so a session reaches the
 * caller complete or not at all. A run passes borrowed input handles to the C API and turns the
 * output handles it gets back into owning values. Failures come back as Expected errors, with what
 * was acquired so far released on the way out.
 */
#include "onnxruntime/Session.h"

namespace pelorin::ort {
namespace {

using NameGetter = OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**);
using CountGetter = OrtStatus* (*)(const OrtSession*, std::size_t*);

// One loop serves inputs and outputs: the caller passes the matching pair of count and name
// getters from the table. The first failure drops the names gathered so far.
Expected<std::vector<std::string>> names(const Api& api, const OrtSession* session, CountGetter countOf,
                                         NameGetter nameOf) {
  OrtAllocator* allocator = nullptr;  // the runtime's own; never freed
  if (auto ok = check(api, api.getAllocatorWithDefaultOptions(&allocator)); !ok) return std::unexpected(ok.error());
  std::size_t count = 0;
  if (auto ok = check(api, countOf(session, &count)); !ok) return std::unexpected(ok.error());
  std::vector<std::string> result;
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto ok = check(api, nameOf(session, i, allocator, &name)); !ok) return std::unexpected(ok.error());
    // The string belongs to the runtime's allocator, so it is copied before allocatorFree() gives
    // it back.
    result.emplace_back(name);
    if (auto ok = check(api, api.allocatorFree(allocator, name)); !ok) return std::unexpected(ok.error());
  }
  return result;
}

}  // namespace

Expected<Session> Session::create(const Environment& env, const std::string& modelPath,
                                  const SessionOptions& options) {
  const Api& api = env.api();
  OrtSession* raw = nullptr;
  if (auto ok = check(api, api.createSession(env.get(), modelPath.c_str(), options.get(), &raw)); !ok) {
    return std::unexpected(ok.error());
  }
  // From here the handle is owned, so a failure in readNames() releases it on return.
  Session session(api, raw);
  if (auto ok = session.readNames(); !ok) return std::unexpected(ok.error());
  return session;
}

Expected<void> Session::readNames() {
  auto inputs = names(*api_, session_.get(), api_->sessionGetInputCount, api_->sessionGetInputName);
  if (!inputs) return std::unexpected(inputs.error());
  auto outputs = names(*api_, session_.get(), api_->sessionGetOutputCount, api_->sessionGetOutputName);
  if (!outputs) return std::unexpected(outputs.error());
  // Both lists are stored only after both reads succeeded, so a failure leaves the members as they
  // were.
  inputNames_ = std::move(*inputs);
  outputNames_ = std::move(*outputs);
  return {};
}

Expected<std::vector<Value>> Session::run(std::span<const char* const> inputNames,
                                          std::span<const Value* const> inputs,
                                          std::span<const char* const> outputNames) const {
  // The C call takes one count for names and inputs together, so unequal spans would make it read
  // past the end of the shorter one.
  if (inputNames.size() != inputs.size()) {
    return std::unexpected(Error{Error::kInvalidArgument, "run: " + std::to_string(inputNames.size()) + " input names for " +
                                        std::to_string(inputs.size()) + " inputs"});
  }
  std::vector<const OrtValue*> rawInputs;
  for (const Value* input : inputs) rawInputs.push_back(input->get());
  // Null slots ask the runtime to allocate the outputs itself; the vector's length must match the
  // number of output names.
  std::vector<OrtValue*> rawOutputs(outputNames.size(), nullptr);
  auto ok = check(*api_, api_->run(session_.get(), nullptr, inputNames.data(), rawInputs.data(), rawInputs.size(),
                                   outputNames.data(), outputNames.size(), rawOutputs.data()));
  std::vector<Value> outputs;
  // Adopt whatever the runtime handed over, so nothing leaks on failure.
  for (OrtValue* value : rawOutputs) {
    if (value != nullptr) outputs.push_back(Value::adopt(*api_, value));
  }
  // The status is looked at after adoption; on failure the adopted values are released as
  // `outputs` goes out of scope.
  if (!ok) return std::unexpected(ok.error());
  return outputs;
}

}  // namespace pelorin::ort
