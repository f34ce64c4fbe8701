#pragma once
// The few entries of the ONNX Runtime C API that this project calls, declared
// here from the library's documented ABI so that no vendor header is needed.
//
// The library exports one function, OrtGetApiBase(); its GetApi(version)
// returns a table of function pointers whose slots never move between
// releases (new entries are only appended). Every entry used here has sat in
// the same slot since API version 14, so asking for 14 works with any runtime
// from 1.14 on. Handles are opaque; enums are C ints; a returned status is
// NULL on success and must be released otherwise.
#include <cstddef>
#include <cstdint>

namespace pelorin::ort {

struct OrtEnv;
struct OrtStatus;
struct OrtSessionOptions;
struct OrtSession;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtAllocator;

inline constexpr std::uint32_t kRequestedApiVersion = 14;

enum class LoggingLevel : int { Verbose = 0, Info = 1, Warning = 2, Error = 3, Fatal = 4 };

enum class GraphOptimizationLevel : int { DisableAll = 0, Basic = 1, Extended = 2, Layout = 3, All = 99 };

enum class ElementType : int { Undefined = 0, Float = 1 };

struct OrtApiBase {
  const void* (*getApi)(std::uint32_t version);
  const char* (*getVersionString)();
};

using GetApiBaseFn = const OrtApiBase* (*)();

// Typed view of the table slots in use. Filled by Api::fromTable().
struct Api {
  using Status = OrtStatus*;

  int (*getErrorCode)(const OrtStatus*);
  const char* (*getErrorMessage)(const OrtStatus*);
  Status (*createEnv)(int level, const char* logId, OrtEnv** out);
  Status (*createSession)(const OrtEnv*, const char* modelPath, const OrtSessionOptions*, OrtSession** out);
  Status (*run)(OrtSession*, const OrtRunOptions*, const char* const* inputNames, const OrtValue* const* inputs,
                std::size_t inputCount, const char* const* outputNames, std::size_t outputCount,
                OrtValue** outputs);
  Status (*createSessionOptions)(OrtSessionOptions** out);
  Status (*setSessionGraphOptimizationLevel)(OrtSessionOptions*, int level);
  Status (*sessionGetInputCount)(const OrtSession*, std::size_t* out);
  Status (*sessionGetOutputCount)(const OrtSession*, std::size_t* out);
  Status (*sessionGetInputName)(const OrtSession*, std::size_t index, OrtAllocator*, char** out);
  Status (*sessionGetOutputName)(const OrtSession*, std::size_t index, OrtAllocator*, char** out);
  Status (*createTensorWithDataAsOrtValue)(const OrtMemoryInfo*, void* data, std::size_t byteLength,
                                           const std::int64_t* shape, std::size_t rank, int elementType,
                                           OrtValue** out);
  Status (*getTensorMutableData)(OrtValue*, void** out);
  Status (*getTensorElementType)(const OrtTensorTypeAndShapeInfo*, int* out);
  Status (*getTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo*, std::size_t* out);
  Status (*getTensorTypeAndShape)(const OrtValue*, OrtTensorTypeAndShapeInfo** out);
  Status (*createCpuMemoryInfo)(int allocatorType, int memoryType, OrtMemoryInfo** out);
  Status (*allocatorFree)(OrtAllocator*, void* pointer);
  Status (*getAllocatorWithDefaultOptions)(OrtAllocator** out);
  void (*releaseEnv)(OrtEnv*);
  void (*releaseStatus)(OrtStatus*);
  void (*releaseMemoryInfo)(OrtMemoryInfo*);
  void (*releaseSession)(OrtSession*);
  void (*releaseValue)(OrtValue*);
  void (*releaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo*);
  void (*releaseSessionOptions)(OrtSessionOptions*);
  Status (*sessionOptionsAppendExecutionProvider)(OrtSessionOptions*, const char* providerName,
                                                  const char* const* keys, const char* const* values,
                                                  std::size_t count);

  // `table` is what getApi() returned.
  static Api fromTable(const void* table);
};

}  // namespace pelorin::ort
