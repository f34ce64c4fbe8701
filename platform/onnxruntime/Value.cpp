/*
 * Makes float tensors over caller memory and reads float tensors back as spans. Reading goes
 * through a temporary type-and-shape object: element type first, then element count, then the data
 * pointer. No elements are copied in either direction, so the spans depend on the memory behind
 * the value.
 */
#include "onnxruntime/Value.h"

#include <string>

namespace pelorin::ort {

Expected<Value> Value::floatTensorOver(const MemoryInfo& memory, std::span<float> data,
                                       std::span<const std::int64_t> shape) {
  const Api& api = memory.api();
  OrtValue* value = nullptr;
  // The data length is in bytes while the shape counts elements: a 2 by 3 shape needs 6 floats,
  // passed as 24 bytes.
  auto ok = check(api, api.createTensorWithDataAsOrtValue(memory.get(), data.data(), data.size_bytes(), shape.data(),
                                                          shape.size(), static_cast<int>(ElementType::Float),
                                                          &value));
  if (!ok) return std::unexpected(ok.error());
  return Value(api, value);
}

Expected<std::span<const float>> Value::floatData() const {
  OrtTensorTypeAndShapeInfo* raw = nullptr;
  if (auto ok = check(*api_, api_->getTensorTypeAndShape(value_.get(), &raw)); !ok) {
    return std::unexpected(ok.error());
  }
  // Owned from here on, so each early return below releases it.
  std::unique_ptr<OrtTensorTypeAndShapeInfo, void (*)(OrtTensorTypeAndShapeInfo*)> info(
      raw, api_->releaseTensorTypeAndShapeInfo);
  int type = 0;
  std::size_t count = 0;
  if (auto ok = check(*api_, api_->getTensorElementType(info.get(), &type)); !ok) return std::unexpected(ok.error());
  // Must come before the cast at the end, which would otherwise read other element types as
  // floats.
  if (type != static_cast<int>(ElementType::Float)) {
    return std::unexpected(
        Error{Error::kFail, "tensor holds elements of type " + std::to_string(type) + ", not 32-bit floats"});
  }
  if (auto ok = check(*api_, api_->getTensorShapeElementCount(info.get(), &count)); !ok) {
    return std::unexpected(ok.error());
  }
  void* data = nullptr;
  if (auto ok = check(*api_, api_->getTensorMutableData(value_.get(), &data)); !ok) {
    return std::unexpected(ok.error());
  }
  // An empty tensor gives an empty span that does not carry the runtime's pointer.
  if (count == 0) return std::span<const float>();
  return std::span<const float>(static_cast<const float*>(data), count);
}

}  // namespace pelorin::ort
