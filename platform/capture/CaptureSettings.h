#pragma once
// Process-wide switches of the capture service. Access is granted when a
// display connection can be made; tests deny it to reach the refusal paths.
// Whether a stream may carry the microphone is a switch too, so a program
// can run both with and without microphone capture.
namespace pelorin::capture {

void setAccessDeniedForTesting(bool denied);
bool accessDeniedForTesting();

void setMicrophoneCaptureSupported(bool supported);
bool microphoneCaptureSupported();

}  // namespace pelorin::capture
