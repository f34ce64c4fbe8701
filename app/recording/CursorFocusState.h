#pragma once
// The point a video export zooms towards: the cursor position, smoothed over
// the frames of one export. The first position replaces it outright (seeded),
// later ones are blended in by the compositor.
namespace pelorin::recording {

struct CursorFocusState {
  double x = 0.5;
  double y = 0.5;
  bool seeded = false;
};

}  // namespace pelorin::recording
