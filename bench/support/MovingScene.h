#pragma once
// A moving scene for screen-recording benchmarks: a full-screen window on
// the X display in $DISPLAY redrawn 60 times a second with scrolling
// coloured bars, two hundred squares on their own paths and the frame
// number as a row of black and white blocks, so every frame differs from
// the last all over. It runs in a process of its own, so its drawing is
// not counted as the recorder's CPU time.
#include <sys/types.h>

namespace pelorin::bench {

// Draws until the process is told to end (SIGTERM). Returns the exit code.
int runMovingScene();

class MovingScene {
 public:
  // Starts `program` with the single argument `flag`; that process must call
  // runMovingScene(). Returns once its window is on screen.
  MovingScene(const char* program, const char* flag);
  ~MovingScene();
  MovingScene(const MovingScene&) = delete;
  MovingScene& operator=(const MovingScene&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace pelorin::bench
