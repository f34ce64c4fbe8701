/*
 * Holds the process-wide state of capture: two atomic switches and the registered audio sources
 * behind one mutex, together with the choice between portal and X11 and the clock reading used for
 * frame times.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "AudioSources.h"
#include "CaptureSettings.h"
#include "CaptureTypes.h"

namespace pelorin::capture {

namespace {
std::atomic<bool> gDenied{false};
std::atomic<bool> gMicrophoneSupported{true};
std::mutex gSourcesMutex;
std::shared_ptr<AudioSource> gSystemAudio;
std::shared_ptr<AudioSource> gMicrophone;
}  // namespace

// Either sign is enough. A null or empty display name leaves it to the session type: "wayland"
// gives Portal, while null or "x11" gives X11.
CapturePath capturePathFor(const char* waylandDisplay, const char* sessionType) {
  if (waylandDisplay && *waylandDisplay) return CapturePath::Portal;
  if (sessionType && std::strcmp(sessionType, "wayland") == 0) return CapturePath::Portal;
  return CapturePath::X11;
}

CapturePath sessionCapturePath() {
  return capturePathFor(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

const char* describe(CapturePath path) {
  return path == CapturePath::Portal ? "the desktop's ScreenCast portal and PipeWire" : "the X server";
}

void setAccessDeniedForTesting(bool denied) { gDenied = denied; }
bool accessDeniedForTesting() { return gDenied; }
void setMicrophoneCaptureSupported(bool supported) { gMicrophoneSupported = supported; }
bool microphoneCaptureSupported() { return gMicrophoneSupported; }

void setSystemAudioSource(std::shared_ptr<AudioSource> source) {
  std::lock_guard lock(gSourcesMutex);
  gSystemAudio = std::move(source);
}
// The caller gets its own shared reference, taken under the lock, so a source replaced meanwhile
// lives on while a stream uses it.
std::shared_ptr<AudioSource> systemAudioSource() {
  std::lock_guard lock(gSourcesMutex);
  return gSystemAudio;
}
void setMicrophoneSource(std::shared_ptr<AudioSource> source) {
  std::lock_guard lock(gSourcesMutex);
  gMicrophone = std::move(source);
}
std::shared_ptr<AudioSource> microphoneSource() {
  std::lock_guard lock(gSourcesMutex);
  return gMicrophone;
}

// CLOCK_MONOTONIC does not jump when the wall clock is set, so the difference between two readings
// can be divided into frame slots.
std::int64_t hostTimeNanosNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace pelorin::capture
