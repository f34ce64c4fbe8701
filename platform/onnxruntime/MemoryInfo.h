#pragma once
// Describes where tensor memory lives; here always ordinary CPU memory.
#include <memory>

#include "onnxruntime/Error.h"
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

class MemoryInfo {
 public:
  static Expected<MemoryInfo> cpu(const Api& api);

  const Api& api() const { return *api_; }
  const OrtMemoryInfo* get() const { return info_.get(); }

 private:
  MemoryInfo(const Api& api, OrtMemoryInfo* info) : api_(&api), info_(info, api.releaseMemoryInfo) {}

  const Api* api_;
  std::unique_ptr<OrtMemoryInfo, void (*)(OrtMemoryInfo*)> info_;
};

}  // namespace pelorin::ort
