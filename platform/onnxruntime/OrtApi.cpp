/*
 * Fills an Api with function pointers read by position from ONNX Runtime's function table. Each
 * Slot value is an index into that table, bind() casts the entry to the type of the member it
 * fills, and fromTable() does this for every slot listed. Nothing is checked at run time, so slot,
 * member and signature have to agree.
 */
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {
namespace {

// Slot numbers in the runtime's function table.
enum Slot : std::size_t {
  // Positions count from zero, and the gaps are functions not bound here. The runtime adds new
  // functions at the end of its table, so existing numbers stay valid in later releases.
  kGetErrorCode = 1,
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetSessionGraphOptimizationLevel = 23,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetTensorShapeElementCount = 64,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
  // The highest slot read: the table needs at least 217 entries, so it must come from an API
  // version that already has this function.
  kSessionOptionsAppendExecutionProvider = 216,
};

using AnyFunction = void (*)();

// Fn is deduced from the member, so a wrong slot still compiles and shows only when the function
// is called.
template <typename Fn>
void bind(Fn& target, const AnyFunction* slots, Slot slot) {
  target = reinterpret_cast<Fn>(slots[slot]);
}

}  // namespace

Api Api::fromTable(const void* table) {
  // Only the pointers are copied: the table is not read again, but the library has to stay loaded
  // while they are in use.
  const auto* slots = static_cast<const AnyFunction*>(table);
  Api api{};
  bind(api.getErrorCode, slots, kGetErrorCode);
  bind(api.getErrorMessage, slots, kGetErrorMessage);
  bind(api.createEnv, slots, kCreateEnv);
  bind(api.createSession, slots, kCreateSession);
  bind(api.run, slots, kRun);
  bind(api.createSessionOptions, slots, kCreateSessionOptions);
  bind(api.setSessionGraphOptimizationLevel, slots, kSetSessionGraphOptimizationLevel);
  bind(api.sessionGetInputCount, slots, kSessionGetInputCount);
  bind(api.sessionGetOutputCount, slots, kSessionGetOutputCount);
  bind(api.sessionGetInputName, slots, kSessionGetInputName);
  bind(api.sessionGetOutputName, slots, kSessionGetOutputName);
  bind(api.createTensorWithDataAsOrtValue, slots, kCreateTensorWithDataAsOrtValue);
  bind(api.getTensorMutableData, slots, kGetTensorMutableData);
  bind(api.getTensorElementType, slots, kGetTensorElementType);
  bind(api.getTensorShapeElementCount, slots, kGetTensorShapeElementCount);
  bind(api.getTensorTypeAndShape, slots, kGetTensorTypeAndShape);
  bind(api.createCpuMemoryInfo, slots, kCreateCpuMemoryInfo);
  bind(api.allocatorFree, slots, kAllocatorFree);
  bind(api.getAllocatorWithDefaultOptions, slots, kGetAllocatorWithDefaultOptions);
  bind(api.releaseEnv, slots, kReleaseEnv);
  bind(api.releaseStatus, slots, kReleaseStatus);
  bind(api.releaseMemoryInfo, slots, kReleaseMemoryInfo);
  bind(api.releaseSession, slots, kReleaseSession);
  bind(api.releaseValue, slots, kReleaseValue);
  bind(api.releaseTensorTypeAndShapeInfo, slots, kReleaseTensorTypeAndShapeInfo);
  bind(api.releaseSessionOptions, slots, kReleaseSessionOptions);
  bind(api.sessionOptionsAppendExecutionProvider, slots, kSessionOptionsAppendExecutionProvider);
  return api;
}

}  // namespace pelorin::ort
