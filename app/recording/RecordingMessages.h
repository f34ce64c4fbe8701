#pragma once
// The texts both recorders show when a take cannot be started or kept
// whole, and the choice between them for a take cut short.
namespace pelorin::recording {

inline constexpr const char* kNoSpaceText =
    "No hay espacio suficiente en el disco para grabar. Libera espacio e intentalo de nuevo.";
inline constexpr const char* kSaveFailedText = "No se pudo guardar la grabacion. Intentalo de nuevo.";
inline constexpr const char* kCutShortText =
    "La grabacion se interrumpio antes de tiempo. Se guardo lo grabado hasta ese momento.";
inline constexpr const char* kCutShortByFullDiskText =
    "El disco se lleno y la grabacion se interrumpio. Se guardo lo grabado hasta ese momento.";

// The message for a take that was filed although its writing failed.
inline const char* cutShortText(bool diskFull) { return diskFull ? kCutShortByFullDiskText : kCutShortText; }

}  // namespace pelorin::recording
