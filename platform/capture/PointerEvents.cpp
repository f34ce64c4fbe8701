/*
 * Answers pointer queries and reports button presses over separate X connections, so the thread
 * waiting for presses never shares a connection with a position query. Starting the monitor checks
 * for XInput 2, selects raw presses on the root window and then launches the thread. That thread
 * filters each event down to left and right presses outside this process's windows before calling
 * the handler. An eventfd is the only way to end its wait from outside, which is how the
 * destructor stops it.
 */
#include "PointerEvents.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xinput.h>

#include <thread>

#include "XcbConnection.h"

namespace pelorin::capture {

struct PointerReader::State {
  std::unique_ptr<XcbConnection> connection;
};

PointerReader::PointerReader() : state_(std::make_unique<State>()) {
  try {
    state_->connection = std::make_unique<XcbConnection>();
  } catch (const std::exception&) {
  }
}

PointerReader::~PointerReader() = default;

std::optional<Point> PointerReader::location() {
  XcbConnection* x = state_->connection.get();
  if (!x || x->broken()) return std::nullopt;
  Reply<xcb_query_pointer_reply_t> reply(
      xcb_query_pointer_reply(x->get(), xcb_query_pointer(x->get(), x->root()), nullptr));
  // With the pointer on another X screen, the root coordinates would not refer to this
  // connection's root.
  if (!reply || !reply->same_screen) return std::nullopt;
  return Point{double(reply->root_x), double(reply->root_y)};
}

namespace {

// Whether the top-level window under the pointer belongs to this process.
bool pointerIsOverOwnWindow(XcbConnection& x) {
  Reply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(x.get(), xcb_query_pointer(x.get(), x.root()), nullptr));
  // No child means the pointer is over the bare root, which belongs to nobody here, so the press
  // counts.
  if (!pointer || pointer->child == XCB_WINDOW_NONE) return false;
  xcb_res_client_id_spec_t spec{pointer->child, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
  Reply<xcb_res_query_client_ids_reply_t> ids(
      xcb_res_query_client_ids_reply(x.get(), xcb_res_query_client_ids(x.get(), 1, &spec), nullptr));
  if (!ids) return false;
  for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
    // An id value may be empty, so its length is checked before the first word is read as the pid.
    if (xcb_res_client_id_value_value_length(it.data) >= 1 &&
        pid_t(*xcb_res_client_id_value_value(it.data)) == getpid())
      return true;
  }
  return false;
}

}  // namespace

struct ButtonPressMonitor::State {
  std::unique_ptr<XcbConnection> connection;
  std::uint8_t xinputOpcode = 0;
  int wakeFd = -1;
  Handler handler;
  std::thread thread;

  void run() {
    xcb_connection_t* c = connection->get();
    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
      // Drain the queue before polling: the queries made for each press read the same socket and
      // can leave later events in xcb's memory, where poll would not see them.
      while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        Reply<xcb_generic_event_t> owned(event);
        // The top bit only marks events sent by another client; masking it leaves the type.
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC) continue;
        auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (ge->extension != xinputOpcode || ge->event_type != XCB_INPUT_RAW_BUTTON_PRESS) continue;
        auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
        if (press->detail != 1 && press->detail != 3) continue;  // scroll and middle presses are not clicks
        if (pointerIsOverOwnWindow(*connection)) continue;
        handler(press->detail == 1 ? MouseButton::Left : MouseButton::Right);
      }
      if (connection->broken()) return;
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
    }
  }
};

std::unique_ptr<ButtonPressMonitor> ButtonPressMonitor::start(Handler handler) {
  auto state = std::make_unique<State>();
  try {
    state->connection = std::make_unique<XcbConnection>();
  } catch (const std::exception&) {
    return nullptr;
  }
  xcb_connection_t* c = state->connection->get();
  const auto* xinput = xcb_get_extension_data(c, &xcb_input_id);
  if (!xinput || !xinput->present) return nullptr;
  Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || version->major_version < 2) return nullptr;
  state->xinputOpcode = xinput->major_opcode;
  // The request reads the mask words directly behind the header, so the two must lie together; the
  // 1 is the number of words.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
  Reply<xcb_generic_error_t> error(xcb_request_check(
      c, xcb_input_xi_select_events_checked(c, state->connection->root(), 1, &mask.head)));
  if (error) return nullptr;
  state->wakeFd = eventfd(0, EFD_CLOEXEC);
  if (state->wakeFd < 0) return nullptr;
  state->handler = std::move(handler);
  State* raw = state.get();
  // The raw pointer stays valid because moving the unique_ptr leaves the State where it is.
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<ButtonPressMonitor>(new ButtonPressMonitor(std::move(state)));
}

ButtonPressMonitor::ButtonPressMonitor(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Wake, join, then close: the thread polls the descriptor until it is joined. The join also waits
// for a running handler, so the monitor must not be destroyed from inside one.
ButtonPressMonitor::~ButtonPressMonitor() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto written = write(state_->wakeFd, &one, sizeof one);
  state_->thread.join();
  close(state_->wakeFd);
}

}  // namespace pelorin::capture
