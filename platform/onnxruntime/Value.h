#pragma once
// An ONNX Runtime value: a float tensor over the caller's memory (inputs), or
// a tensor the runtime allocated (outputs of a run).
#include <cstdint>
#include <memory>
#include <span>

#include "onnxruntime/Error.h"
#include "onnxruntime/MemoryInfo.h"
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

class Value {
 public:
  // A tensor of the given shape that reads and writes `data` in place; the
  // caller keeps `data` alive as long as the value. The shape's element
  // count must equal data.size().
  static Expected<Value> floatTensorOver(const MemoryInfo& memory, std::span<float> data,
                                         std::span<const std::int64_t> shape);

  // Takes ownership of a value the runtime created.
  static Value adopt(const Api& api, OrtValue* value) { return Value(api, value); }

  // The tensor's elements when it holds 32-bit floats; an error for another
  // element type or for a value that is not a tensor. Valid while the value
  // lives.
  Expected<std::span<const float>> floatData() const;

  const OrtValue* get() const { return value_.get(); }

 private:
  Value(const Api& api, OrtValue* value) : api_(&api), value_(value, api.releaseValue) {}

  const Api* api_;
  std::unique_ptr<OrtValue, void (*)(OrtValue*)> value_;
};

}  // namespace pelorin::ort
