/*
 * Drives a compositor's pointer through the wlr virtual pointer protocol. The constructor
 * connects, collects the seat and the manager from the registry and creates the device; if a step
 * fails, `pointer` stays null and the moves, clicks and scrolls do nothing. Each action sends its
 * events, closes them with a frame and waits for a round trip, so the compositor has handled them
 * when the call returns.
 */
#include "VirtualPointer.h"

#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "virtual-pointer-client.h"

namespace pelorin::testing {

struct VirtualPointer::Impl {
  int width = 0, height = 0;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  zwlr_virtual_pointer_manager_v1* manager = nullptr;
  zwlr_virtual_pointer_v1* pointer = nullptr;

  // Event times are 32-bit milliseconds, so this wraps after about 49.7 days; only differences
  // between times matter.
  static std::uint32_t now() {
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  // Called for each global during the constructor's round trip. The first seat is kept if there
  // are several, and version 1 is bound whatever the compositor offers.
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* impl = static_cast<Impl*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !impl->seat)
      impl->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
      impl->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
          wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
  static constexpr wl_registry_listener kRegistryListener{global, [](void*, wl_registry*, std::uint32_t) {}};
  // Sends what was asked and waits until the compositor has handled it.
  void flush() {
    if (display) wl_display_roundtrip(display);
  }
};


VirtualPointer::VirtualPointer(int areaWidth, int areaHeight) : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  i.width = areaWidth;
  i.height = areaHeight;
  i.display = wl_display_connect(nullptr);
  if (!i.display) return;
  i.registry = wl_display_get_registry(i.display);
  wl_registry_add_listener(i.registry, &Impl::kRegistryListener, &i);
  // The globals are announced only while events are dispatched, so `manager` and `seat` are still
  // null before this returns.
  wl_display_roundtrip(i.display);
  if (!i.manager) return;
  i.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(i.manager, i.seat);
  i.flush();
}

VirtualPointer::~VirtualPointer() {
  Impl& i = *impl_;
  if (i.pointer) zwlr_virtual_pointer_v1_destroy(i.pointer);
  if (i.manager) zwlr_virtual_pointer_manager_v1_destroy(i.manager);
  if (i.seat) wl_seat_destroy(i.seat);
  if (i.registry) wl_registry_destroy(i.registry);
  if (i.display) {
    // Disconnecting straight away could drop the destroy requests still buffered; the round trip
    // gets them handled first.
    wl_display_roundtrip(i.display);
    wl_display_disconnect(i.display);
  }
}

bool VirtualPointer::ok() const { return impl_->pointer != nullptr; }

void VirtualPointer::moveTo(int x, int y) {
  Impl& i = *impl_;
  if (!i.pointer) return;
  // The compositor scales the position by the area size: (640, 360) in a 1280 by 720 area is its
  // centre. Coordinates must not be negative, as they are sent unsigned.
  zwlr_virtual_pointer_v1_motion_absolute(i.pointer, Impl::now(), std::uint32_t(x), std::uint32_t(y),
                                          std::uint32_t(i.width), std::uint32_t(i.height));
  zwlr_virtual_pointer_v1_frame(i.pointer);
  i.flush();
}

void VirtualPointer::click() {
  Impl& i = *impl_;
  if (!i.pointer) return;
  for (const auto state : {WL_POINTER_BUTTON_STATE_PRESSED, WL_POINTER_BUTTON_STATE_RELEASED}) {
    zwlr_virtual_pointer_v1_button(i.pointer, Impl::now(), BTN_LEFT, state);
    zwlr_virtual_pointer_v1_frame(i.pointer);
    i.flush();
    // A press and its release in one instant are not always seen as a click.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

void VirtualPointer::scroll(int steps) {
  Impl& i = *impl_;
  if (!i.pointer) return;
  // One frame per notch, as a wheel sends them: scroll(-2) sends two frames, each with distance
  // -15 and discrete step -1.
  for (int n = 0; n < (steps < 0 ? -steps : steps); ++n) {
    const int direction = steps < 0 ? -1 : 1;
    zwlr_virtual_pointer_v1_axis_source(i.pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(i.pointer, Impl::now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_int(15 * direction), direction);
    zwlr_virtual_pointer_v1_frame(i.pointer);
    i.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace pelorin::testing
