/*
 * Reads the pixels of an X11 display or of a single window into BGRA frames. grab() chooses the
 * drawable and read() copies its pixels, through shared memory where that works and over the
 * connection otherwise; then excluded windows are painted over, the cursor is blended in and
 * scaled() fits the result to the configuration. The constructor sets up the redirection that the
 * named window pixmaps depend on. Pixel buffers circulate: read() and scaled() take them from
 * spares_ and recycle() puts them back.
 */
#include "FrameGrabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>

#include "FrameScaling.h"
#include "XcbConnection.h"

namespace pelorin::capture {

// A shared-memory segment the server writes images into; grown on demand.
struct FrameGrabber::Shm {
  xcb_connection_t* connection;
  xcb_shm_seg_t segment = 0;
  std::uint8_t* data = nullptr;
  std::size_t size = 0;

  ~Shm() { release(); }
  void release() {
    if (!data) return;
    xcb_shm_detach(connection, segment);
    shmdt(data);
    data = nullptr;
    size = 0;
  }
  // Grows but never shrinks, and does not carry old contents over. On failure the segment is left
  // empty and read() asks for the image over the connection instead.
  bool ensure(std::size_t bytes) {
    if (bytes <= size) return true;
    release();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* mapped = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null. The id is removed here by hand, or the segment would
    // outlive the process.
    if (mapped == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    segment = xcb_generate_id(connection);
    // The server can refuse, for example when it runs on another machine and shares no memory with
    // this one. The last 0 leaves the segment writable for it.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, id, 0)));
    shmctl(id, IPC_RMID, nullptr);  // freed once both sides detach
    if (error) {
      shmdt(mapped);
      return false;
    }
    data = static_cast<std::uint8_t*>(mapped);
    size = bytes;
    return true;
  }
};

FrameGrabber::FrameGrabber(XcbConnection& connection, ContentFilter filter, StreamConfiguration configuration)
    : x_(connection), filter_(std::move(filter)), configuration_(configuration) {
  xcb_connection_t* c = x_.get();
  const auto* shmExt = xcb_get_extension_data(c, &xcb_shm_id);
  if (shmExt && shmExt->present) shm_ = std::make_unique<Shm>(Shm{c});
  const auto* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (fixes && fixes->present) {
    // XFixes expects a client to announce its version before its other requests, so this is more
    // than a test.
    Reply<xcb_xfixes_query_version_reply_t> v(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    hasXFixes_ = v != nullptr;
  }
  // Only named window pixmaps need Composite; a display without exclusions is read straight from
  // the root window.
  const bool needsComposite = filter_.isWindow() || !filter_.excludedWindows().empty();
  if (needsComposite) {
    const auto* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (!composite || !composite->present) throw CaptureError("The display cannot capture single windows");
    Reply<xcb_composite_query_version_reply_t> v(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
  }
  if (filter_.isWindow()) {
    // Automatic redirection keeps the window's contents in a pixmap of its
    // own while it shows unchanged on screen; it ends with this connection.
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_composite_redirect_window_checked(c, filter_.window()->windowID, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) throw CaptureError("The window to capture is gone");
  } else if (!filter_.excludedWindows().empty()) {
    // Gives the top-level windows pixmaps of their own, so hideExcludedWindows() can read what
    // lies under a covered area.
    xcb_composite_redirect_subwindows(c, x_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    redirectedRoot_ = true;
  }
}

FrameGrabber::~FrameGrabber() {
  if (x_.broken()) return;
  if (filter_.isWindow())
    xcb_composite_unredirect_window(x_.get(), filter_.window()->windowID, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  if (redirectedRoot_) xcb_composite_unredirect_subwindows(x_.get(), x_.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  // Released before the flush, so that its detach request goes out too.
  shm_.reset();
  xcb_flush(x_.get());
}

// The rectangle has to lie inside the drawable, or the server refuses it and this throws. Pixels
// take four bytes: 1920 x 1080 needs 8294400.
FrameGrabber::Image FrameGrabber::read(xcb_drawable_t drawable, int x, int y, int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  const std::size_t bytes = std::size_t(width) * height * 4;
  xcb_connection_t* c = x_.get();
  if (shm_ && shm_->ensure(bytes)) {
    xcb_generic_error_t* rawError = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c, xcb_shm_get_image(c, drawable, x, y, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, shm_->segment, 0),
        &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply) throw CaptureError(x_.broken() ? "The display connection was lost" : "The captured content is gone");
    image.depth = reply->depth;
    image.bgra = spare(bytes);
    image.bgra.resize(bytes);
    if (image.depth == 32) {
      std::memcpy(image.bgra.data(), shm_->data, bytes);
    } else {
      // The fourth byte of a 24-bit visual is padding: opaque, in the same pass.
      const auto* from = reinterpret_cast<const std::uint32_t*>(shm_->data);
      auto* to = reinterpret_cast<std::uint32_t*>(image.bgra.data());
      // On a little-endian machine the top byte comes fourth in memory: 0x00336699 becomes
      // 0xFF336699, which makes alpha opaque.
      for (std::size_t i = 0, n = bytes / 4; i < n; ++i) to[i] = from[i] | 0xFF000000u;
    }
    return image;
  } else {
    xcb_generic_error_t* rawError = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, width, height, ~0u), &rawError));
    Reply<xcb_generic_error_t> error(rawError);
    if (!reply) throw CaptureError(x_.broken() ? "The display connection was lost" : "The captured content is gone");
    image.depth = reply->depth;
    const auto* data = xcb_get_image_data(reply.get());
    image.bgra = spare(bytes);
    image.bgra.assign(data, data + std::min<std::size_t>(bytes, xcb_get_image_data_length(reply.get())));
    image.bgra.resize(bytes);
  }
  if (image.depth != 32) {  // the fourth byte of a 24-bit visual is padding
    for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 0xFF;
  }
  return image;
}

// The smallest spare that holds `bytes`, else the largest (grown once).
std::vector<std::uint8_t> FrameGrabber::spare(std::size_t bytes) {
  if (spares_.empty()) return {};
  // With capacities of 4 and 8 MB, a request for 3 takes the 4, one for 6 the 8, and one for 10
  // also the 8, which then has to grow. Old pixels may still be inside.
  auto best = spares_.end();
  for (auto it = spares_.begin(); it != spares_.end(); ++it)
    if (it->capacity() >= bytes && (best == spares_.end() || it->capacity() < best->capacity())) best = it;
  if (best == spares_.end())
    best = std::max_element(spares_.begin(), spares_.end(),
                            [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
  std::vector<std::uint8_t> pixels = std::move(*best);
  spares_.erase(best);
  return pixels;
}

void FrameGrabber::recycle(std::vector<std::uint8_t>&& pixels) {
  // At most two buffers are kept. One that is turned away stays with the caller; a capacity of 0
  // means there is nothing to reuse.
  if (pixels.capacity() == 0 || spares_.size() >= 2) return;
  spares_.push_back(std::move(pixels));
}

VideoFrame FrameGrabber::grab() {
  if (x_.broken()) throw CaptureError("The display connection was lost");
  xcb_connection_t* c = x_.get();
  Rect area;
  Image image;
  if (const Window* window = filter_.window()) {
    // Asked anew for each frame, since the window may have moved or been resized. The origin in
    // root coordinates is needed to place the cursor.
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window->windowID), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window->windowID, x_.root(), 0, 0), nullptr));
    if (!geometry || !origin) {
      throw CaptureError(x_.broken() ? "The display connection was lost" : "The captured window is gone");
    }
    area = Rect{double(origin->dst_x), double(origin->dst_y), double(geometry->width), double(geometry->height)};
    // A resized window gets a new pixmap while an old name keeps the old contents, so the name is
    // made and freed per frame.
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, window->windowID, pixmap)));
    if (error) throw CaptureError("The captured window is gone");
    try {
      image = read(pixmap, 0, 0, geometry->width, geometry->height);
    } catch (...) {
      xcb_free_pixmap(c, pixmap);
      throw;
    }
    xcb_free_pixmap(c, pixmap);
  } else {
    area = filter_.display()->frame;
    image = read(x_.root(), int(area.x), int(area.y), int(area.width), int(area.height));
    if (!filter_.excludedWindows().empty()) hideExcludedWindows(image, area);
  }
  // Images read from the server lack the cursor. It comes last, so the repainting of excluded
  // windows cannot cover it.
  if (configuration_.showsCursor && hasXFixes_) drawCursor(image, area);
  return scaled(std::move(image));
}

// Repaints the area of each excluded window from the windows stacked below it
// (their own pixmaps) over black, so the window leaves no trace.
void FrameGrabber::hideExcludedWindows(Image& image, const Rect& area) {
  xcb_connection_t* c = x_.get();
  Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, x_.root()), nullptr));
  if (!tree) return;
  // Points into tree, which must outlive it. The server lists children from bottom to top, so a
  // lower index lies further below.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // A window manager often wraps a window in a frame of its own; the climb ends at the ancestor
  // directly under the root, the one listed in children.
  auto topLevelOf = [&](xcb_window_t w) {
    for (;;) {
      Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
      if (!t || t->parent == x_.root() || t->parent == XCB_WINDOW_NONE) return w;
      w = t->parent;
    }
  };
  struct Box { int x0, y0, x1, y1; };
  // Gives the box in image coordinates: on a display at x 1920, a borderless window at x 2000
  // starts at 80. Empty when the window is gone.
  auto geometryOf = [&](xcb_window_t w, bool* viewable) -> std::optional<Box> {
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!a || !g) return std::nullopt;
    *viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    const int bw = g->border_width;
    return Box{g->x - int(area.x) + bw, g->y - int(area.y) + bw, g->x - int(area.x) + bw + g->width,
               g->y - int(area.y) + bw + g->height};
  };
  for (const Window& excluded : filter_.excludedWindows()) {
    const xcb_window_t top = topLevelOf(excluded.windowID);
    const int index = int(std::find(children, children + count, top) - children);
    bool viewable = false;
    auto hole = geometryOf(top, &viewable);
    // A window that is gone or unmapped has no area to repaint, and one missing from children has
    // no known place in the stack.
    if (index == count || !hole || !viewable) continue;
    Box clip{std::max(hole->x0, 0), std::max(hole->y0, 0), std::min(hole->x1, image.width),
             std::min(hole->y1, image.height)};
    if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
    for (int y = clip.y0; y < clip.y1; ++y)
      std::memset(&image.bgra[(std::size_t(y) * image.width + clip.x0) * 4], 0, std::size_t(clip.x1 - clip.x0) * 4);
    for (int y = clip.y0; y < clip.y1; ++y)
      for (int xx = clip.x0; xx < clip.x1; ++xx) image.bgra[(std::size_t(y) * image.width + xx) * 4 + 3] = 0xFF;
    // Bottom to top, so a higher window overwrites a lower one as on screen.
    for (int below = 0; below < index; ++below) {
      bool shown = false;
      auto box = geometryOf(children[below], &shown);
      if (!box || !shown) continue;
      Box part{std::max(box->x0, clip.x0), std::max(box->y0, clip.y0), std::min(box->x1, clip.x1),
               std::min(box->y1, clip.y1)};
      if (part.x0 >= part.x1 || part.y0 >= part.y1) continue;
      const xcb_pixmap_t pixmap = xcb_generate_id(c);
      Reply<xcb_generic_error_t> error(
          xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, children[below], pixmap)));
      if (error) continue;
      try {
        // Offsets count from the window's own corner: a box starting at 100 and a part at 150 read
        // from column 50.
        Image piece = read(pixmap, part.x0 - box->x0, part.y0 - box->y0, part.x1 - part.x0, part.y1 - part.y0);
        for (int y = 0; y < piece.height; ++y)
          std::memcpy(&image.bgra[(std::size_t(part.y0 + y) * image.width + part.x0) * 4],
                      &piece.bgra[std::size_t(y) * piece.width * 4], std::size_t(piece.width) * 4);
        recycle(std::move(piece.bgra));
      } catch (const CaptureError&) {
      }
      // Reached after a failed read too, as the CaptureError is swallowed; that window is just
      // left out.
      xcb_free_pixmap(c, pixmap);
    }
  }
}

void FrameGrabber::drawCursor(Image& image, const Rect& area) {
  xcb_connection_t* c = x_.get();
  Reply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
  if (!cursor) return;
  // The cursor's x and y give its hot spot, so the hot spot's offset is taken off to find the top
  // left corner: 500 with offset 4 on a display at 100 gives 396.
  blendCursor(image.bgra.data(), image.width, image.height, xcb_xfixes_get_cursor_image_cursor_image(cursor.get()),
              cursor->width, cursor->height, cursor->x - cursor->xhot - int(area.x),
              cursor->y - cursor->yhot - int(area.y));
}

VideoFrame FrameGrabber::scaled(Image&& image) {
  std::vector<std::uint8_t> unused;
  // A size of 0 or less means the image's own: width 1280 and height 0 on a 1920 x 1080 image make
  // 1280 x 1080 x 4 bytes.
  const std::size_t outBytes = std::size_t(configuration_.width > 0 ? configuration_.width : image.width) *
                               (configuration_.height > 0 ? configuration_.height : image.height) * 4;
  const bool same = (configuration_.width <= 0 || configuration_.width == image.width) &&
                    (configuration_.height <= 0 || configuration_.height == image.height);
  VideoFrame frame = fitToConfiguration(std::move(image.bgra), image.width, image.height, configuration_,
                                        same ? std::vector<std::uint8_t>{} : spare(outBytes), unused);
  recycle(std::move(unused));
  return frame;
}

}  // namespace pelorin::capture
