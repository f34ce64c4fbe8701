/*
 * Holds both sides of the scene. runMovingScene() is the body of the child process, which draws on
 * the X display until SIGTERM sets a flag; MovingScene starts that child, waits for it and ends
 * it. They meet at a pipe on the child's standard output: the child prints one line once its
 * window is mapped, and the constructor blocks until something arrives or the pipe closes.
 */
#include "MovingScene.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace pelorin::bench {

namespace {

std::atomic<bool> ending{false};
// Only sets the flag; the drawing loop sees it before its next frame and closes the connection in
// order.
void onTerm(int) { ending = true; }

// Three sines about a third of a turn apart give red, green and blue: hue(0) is 127, 237, 16.
std::uint32_t hue(int i) {
  const double a = i * 0.7;
  const auto channel = [&](double phase) { return std::uint32_t(127.5 + 127.5 * std::sin(a + phase)); };
  return channel(0) << 16 | channel(2.1) << 8 | channel(4.2);
}

// The reply comes only after the server has handled the requests before it, so this both flushes
// and waits.
void roundTrip(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

}  // namespace

int runMovingScene() {
  prctl(PR_SET_NAME, "moving-scene");  // told apart from the recorder in profiles
  std::signal(SIGTERM, onTerm);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  // Leaves without printing, so the parent reads end of file and throws.
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const int width = screen->width_in_pixels, height = screen->height_in_pixels;
  const xcb_window_t window = xcb_generate_id(c);
  // The values must follow the order of the mask bits. Override-redirect keeps a window manager
  // from placing or framing the window.
  const std::uint32_t values[] = {0, 1};  // black background, override-redirect
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                    values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);
  roundTrip(c);
  std::printf("scene ready\n");
  // Output to a pipe is buffered in full; unflushed, the line would leave the parent waiting.
  std::fflush(stdout);

  constexpr int kBars = 24, kSquares = 200, kBits = 16;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / 60);
  auto next = std::chrono::steady_clock::now();
  for (std::uint32_t frame = 0; !ending; ++frame) {
    const auto colour = [&](std::uint32_t rgb) { xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb); };
    const int barWidth = width / kBars + 1;
    const int shift = int(frame * 8 % std::uint32_t(barWidth));
    // Bar -1 fills the gap the shift opens at the left. At width 1920 a bar is 81 wide; frame 11
    // gives 88 % 81 = 7, so bar -1 spans -74 to 7.
    for (int i = -1; i < kBars; ++i) {
      colour(hue(i + int(frame * 8 / std::uint32_t(barWidth))));
      const xcb_rectangle_t bar{std::int16_t(i * barWidth + shift), 0, std::uint16_t(barWidth), std::uint16_t(height)};
      xcb_poly_fill_rectangle(c, window, gc, 1, &bar);
    }
    for (int i = 0; i < kSquares; ++i) {
      // Time follows the frame number, not the clock, so a late frame does not make the squares
      // jump.
      const double t = frame / 60.0;
      const int x = int((0.5 + 0.45 * std::sin(t * (0.7 + i * 0.013) + i)) * (width - 40));
      const int y = int((0.5 + 0.45 * std::cos(t * (0.9 + i * 0.011) + i * 1.7)) * (height - 40));
      colour(hue(i * 5 + int(frame)));
      const xcb_rectangle_t square{std::int16_t(x), std::int16_t(y), 40, 40};
      xcb_poly_fill_rectangle(c, window, gc, 1, &square);
    }
    // Drawn last, over bars and squares, lowest bit leftmost: frame 5 turns blocks 0 and 2 white.
    // The pattern repeats after 65536 frames.
    for (int bit = 0; bit < kBits; ++bit) {
      colour(frame >> bit & 1 ? 0xFFFFFF : 0x000000);
      const xcb_rectangle_t block{std::int16_t(bit * 48), 0, 48, 48};
      xcb_poly_fill_rectangle(c, window, gc, 1, &block);
    }
    // Waits for the server to work through this frame, so requests do not pile up.
    roundTrip(c);
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // a late frame is not made up for
    std::this_thread::sleep_until(next);
  }
  xcb_disconnect(c);
  return 0;
}

MovingScene::MovingScene(const char* program, const char* flag) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(flag), nullptr};
  const int spawned = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read below would never see end of file if the
  // child died early.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start the moving scene");
  }
  char line[32] = {};
  const ssize_t got = read(out[0], line, sizeof line - 1);  // "scene ready"
  close(out[0]);
  if (got <= 0) throw std::runtime_error("the moving scene did not start");
}

MovingScene::~MovingScene() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits for the exit, so no zombie remains and the drawing has ended when the destructor
  // returns.
  waitpid(pid_, &status, 0);
}

}  // namespace pelorin::bench
