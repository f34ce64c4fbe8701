#pragma once
// Process-wide switches of the capture service. Access is granted when a
// display connection can be made; tests deny it to reach the refusal paths.
// Whether a stream may carry the microphone is a switch too, so a program
// can run both with and without microphone capture.
namespace pelorin::capture {

// Which way this session's screen capture goes: through the desktop's
// ScreenCast portal in a Wayland session (WAYLAND_DISPLAY set, or the
// session's type says so: also when this program itself runs through
// XWayland, whose X server sees only the XWayland windows), else X11.
enum class CapturePath { X11, Portal };
CapturePath capturePathFor(const char* waylandDisplay, const char* sessionType);
CapturePath sessionCapturePath();  // from this process's environment
const char* describe(CapturePath path);

void setAccessDeniedForTesting(bool denied);
bool accessDeniedForTesting();

void setMicrophoneCaptureSupported(bool supported);
bool microphoneCaptureSupported();

}  // namespace pelorin::capture
