/*
 * Creates the CPU memory description and wraps it for automatic release.
 */
#include "onnxruntime/MemoryInfo.h"

namespace pelorin::ort {
namespace {
// These equal OrtArenaAllocator and OrtMemTypeDefault in the C API.
constexpr int kArenaAllocator = 1;
constexpr int kDefaultMemory = 0;
}  // namespace

Expected<MemoryInfo> MemoryInfo::cpu(const Api& api) {
  OrtMemoryInfo* info = nullptr;
  if (auto ok = check(api, api.createCpuMemoryInfo(kArenaAllocator, kDefaultMemory, &info)); !ok) {
    return std::unexpected(ok.error());
  }
  return MemoryInfo(api, info);
}

}  // namespace pelorin::ort
