/*
 * Receives a PipeWire screen stream and keeps its newest picture and pointer ready for readers on
 * other threads. Once the server settles on one of the offered formats, onParamChanged builds a
 * mailbox of that size, and onProcess fills it with opaque BGRA pictures and keeps the cursor
 * apart. copyLatest, on the reader's side, copies the picture out and blends the cursor into the
 * copy. The two sides meet in mailboxes, atomics and three mutexes, no two of which are held
 * together.
 */
#include "PipeWireVideoStream.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "FrameMailbox.h"
#include "FrameScaling.h"
#include "pipewire/Connection.h"

namespace pelorin::capture {

namespace stream_formats {

constexpr int kCursorMax = 256;  // the largest cursor image kept, in pixels a side

constexpr std::size_t cursorMetaSize(int width, int height) {
  return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + std::size_t(width) * height * 4;
}

// Where blue, green, red and alpha (-1: none) sit in a 4-byte pixel.
struct Layout {
  int b, g, r, a;
};

// The format names give the bytes in memory order, so xRGB holds blue in byte 3 and red in byte 1.
// An empty result makes onParamChanged end the stream and takeCursor publish an empty image.
std::optional<Layout> layoutOf(std::uint32_t format) {
  switch (format) {
    case SPA_VIDEO_FORMAT_BGRx: return Layout{0, 1, 2, -1};
    case SPA_VIDEO_FORMAT_BGRA: return Layout{0, 1, 2, 3};
    case SPA_VIDEO_FORMAT_RGBx: return Layout{2, 1, 0, -1};
    case SPA_VIDEO_FORMAT_RGBA: return Layout{2, 1, 0, 3};
    case SPA_VIDEO_FORMAT_xRGB: return Layout{3, 2, 1, -1};
    case SPA_VIDEO_FORMAT_ARGB: return Layout{3, 2, 1, 0};
    case SPA_VIDEO_FORMAT_xBGR: return Layout{1, 2, 3, -1};
    case SPA_VIDEO_FORMAT_ABGR: return Layout{1, 2, 3, 0};
    default: return std::nullopt;
  }
}

std::int64_t monotonicNow() { return hostTimeNanosNow(); }

}  // namespace stream_formats

using namespace stream_formats;

// PipeWire is given the address of this object and of its listener and events, so it has to stay
// in place until the hook is removed.
struct PipeWireVideoStream::Impl {
  std::shared_ptr<pipewire::Connection> connection;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  pw_stream_events events{};

  // Loop thread only.
  FrameMailbox* producing = nullptr;
  Layout layout{0, 1, 2, -1};
  // Set once the stream has reached paused or streaming, so that the unconnected state counts as
  // the end of sharing only after that.
  bool connected = false;

  // The pictures, for readers; replaced when the size changes.
  mutable std::mutex boxLock;
  // Shared ownership lets a reader go on with the old mailbox after a format change has replaced
  // this pointer.
  std::shared_ptr<FrameMailbox> box;
  std::atomic<int> width{0}, height{0};

  // The pointer: position packed as two 32-bit integers, and its image.
  std::atomic<std::uint64_t> cursorAt{0};
  std::atomic<bool> cursorVisible{false};
  std::atomic<bool> cursorSeen{false};
  // Sized for the largest image up front, since takeCursor may not allocate; a smaller image is
  // packed at its own width from the start of the slot.
  FrameMailbox cursorImages{kCursorMax, kCursorMax};

  // Readers, one at a time.
  std::mutex readLock;
  std::shared_ptr<FrameMailbox> shown;  // the pictures readers take
  std::vector<std::uint32_t> cursorImage;
  int cursorWidth = 0, cursorHeight = 0, hotX = 0, hotY = 0;

  mutable std::mutex endLock;
  std::optional<std::string> endReason;

  // The first reason wins: a failure followed by a disconnect still reports the failure.
  void end(const std::string& reason) {
    std::lock_guard guard(endLock);
    if (!endReason) endReason = reason;
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) self->connected = true;
    if (state == PW_STREAM_STATE_ERROR)
      self->end(std::string("The screen stream failed: ") + (error ? error : "unknown error"));
    else if (state == PW_STREAM_STATE_UNCONNECTED && self->connected)
      self->end("The desktop stopped sharing the screen");
  }

  // Runs on the loop thread, as onProcess does, so layout and producing change between two buffers
  // and need no lock.
  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info info{};
    if (spa_format_parse(param, &info.media_type, &info.media_subtype) < 0) return;
    if (info.media_type != SPA_MEDIA_TYPE_video || info.media_subtype != SPA_MEDIA_SUBTYPE_raw) return;
    if (spa_format_video_raw_parse(param, &info.info.raw) < 0) return;
    const auto layout = layoutOf(info.info.raw.format);
    const int w = int(info.info.raw.size.width), h = int(info.info.raw.size.height);
    if (!layout || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
      self->end("The desktop offers the screen in a form this program cannot read");
      return;
    }
    self->layout = *layout;
    // Allocated here, off the process callback, for every size the stream agrees.
    auto box = std::make_shared<FrameMailbox>(w, h);
    {
      std::lock_guard guard(self->boxLock);
      self->box = box;
    }
    self->producing = box.get();
    self->width = w;
    self->height = h;

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[3];
    // One block of plain memory, a MemFd or a MemPtr, is asked for because takePicture reads
    // datas[0] through a CPU pointer.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(int(cursorMetaSize(64, 64)), int(cursorMetaSize(1, 1)),
                                 int(cursorMetaSize(kCursorMax, kCursorMax)))));
    pw_stream_update_params(self->stream, params, 3);
  }

  // Real-time rules from here on: no locks, no allocation, no logging.
  static void onProcess(void* data) {
    auto* self = static_cast<Impl*>(data);
    pw_buffer* newest = nullptr;
    // Drains the queue and hands each older buffer straight back, so a backlog costs one copy. The
    // newest goes back only after both copies, because a queued buffer may be overwritten.
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream)) {
      if (newest) pw_stream_queue_buffer(self->stream, newest);
      newest = next;
    }
    if (!newest) return;
    self->takeCursor(newest->buffer);
    self->takePicture(newest->buffer);
    pw_stream_queue_buffer(self->stream, newest);
  }

  void takeCursor(spa_buffer* buffer) {
    spa_meta* meta = spa_buffer_find_meta(buffer, SPA_META_Cursor);
    if (!meta || meta->size < sizeof(spa_meta_cursor)) return;
    const auto* cursor = static_cast<const spa_meta_cursor*>(meta->data);
    cursorSeen.store(true, std::memory_order_relaxed);
    if (!spa_meta_cursor_is_valid(cursor)) {
      cursorVisible.store(false, std::memory_order_relaxed);
      return;
    }
    // Both halves go into one atomic so a reader cannot pair an old x with a new y. The inner cast
    // to 32 bits stops a negative y from sign-extending over x: (-5, 10) is stored as
    // 0xFFFFFFFB0000000A.
    cursorAt.store((std::uint64_t(std::uint32_t(cursor->position.x)) << 32) | std::uint32_t(cursor->position.y),
                   std::memory_order_relaxed);
    cursorVisible.store(true, std::memory_order_relaxed);
    // An offset of 0 means that the image has not changed; the last published one stays in use and
    // only the position moves.
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor) ||
        std::size_t(cursor->bitmap_offset) + sizeof(spa_meta_bitmap) > meta->size)
      return;  // no new image
    const auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, const spa_meta_bitmap);
    FrameMailbox::Slot& slot = cursorImages.writeSlot();
    const auto layout = layoutOf(bitmap->format);
    const int w = int(bitmap->size.width), h = int(bitmap->size.height);
    const std::size_t room = meta->size - cursor->bitmap_offset;
    // The server's numbers are checked before a pixel is read. The last row needs only its pixels,
    // not a full stride: 24 x 24 with a stride of 128 needs 128 * 23 + 96 = 3040 bytes after the
    // offset.
    if (bitmap->offset == 0 || !layout || w <= 0 || h <= 0 || w > kCursorMax || h > kCursorMax ||
        bitmap->stride < w * 4 || bitmap->offset < sizeof(spa_meta_bitmap) ||
        std::size_t(bitmap->offset) + std::size_t(bitmap->stride) * (h - 1) + std::size_t(w) * 4 > room) {
      // Published as an empty image, which replaces the earlier one, so copyLatest draws nothing.
      slot.width = slot.height = 0;  // an invisible (or unreadable) cursor image
    } else {
      const auto* from = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = from + std::size_t(y) * bitmap->stride;
        std::uint8_t* to = &slot.bgra[std::size_t(y) * w * 4];
        for (int x = 0; x < w; ++x, row += 4, to += 4) {
          const unsigned alpha = layout->a >= 0 ? row[layout->a] : 255;
          // Kept premultiplied, as the cursor is drawn.
          to[0] = std::uint8_t(row[layout->b] * alpha / 255);
          to[1] = std::uint8_t(row[layout->g] * alpha / 255);
          to[2] = std::uint8_t(row[layout->r] * alpha / 255);
          to[3] = std::uint8_t(alpha);
        }
      }
      slot.width = w;
      slot.height = h;
    }
    slot.hotX = cursor->hotspot.x;
    slot.hotY = cursor->hotspot.y;
    cursorImages.publish();
  }

  // Copies one buffer into the producer's slot. Each early return comes before writeSlot, so a
  // refused buffer leaves the last published picture standing.
  void takePicture(spa_buffer* buffer) {
    FrameMailbox* target = producing;
    if (!target || buffer->n_datas < 1) return;
    const spa_data& d = buffer->datas[0];
    // A buffer without a picture carries only a cursor update.
    if (!d.data || !d.chunk || d.chunk->size == 0 || (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return;
    if (const auto* header =
            static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
      return;
    const int w = target->width(), h = target->height();
    if (d.chunk->stride < 0) return;  // rows bottom up: not offered by any desktop, not read
    // A stride of 0 is read as tightly packed rows.
    const std::size_t stride = d.chunk->stride > 0 ? std::size_t(d.chunk->stride) : std::size_t(w) * 4;
    const std::size_t offset = d.chunk->offset;
    if (stride < std::size_t(w) * 4 || offset + stride * (h - 1) + std::size_t(w) * 4 > d.maxsize) return;
    const auto* from = static_cast<const std::uint8_t*>(d.data) + offset;
    FrameMailbox::Slot& slot = target->writeSlot();
    const Layout l = layout;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = from + std::size_t(y) * stride;
      std::uint8_t* to = &slot.bgra[std::size_t(y) * w * 4];
      // Bytes already in BGR order are copied a row at a time; the fourth byte is then
      // overwritten, since it may be unused or hold an alpha the frame does not keep.
      if (l.b == 0 && l.g == 1 && l.r == 2) {
        std::memcpy(to, row, std::size_t(w) * 4);
        for (int x = 0; x < w; ++x) to[x * 4 + 3] = 0xFF;
      } else {
        for (int x = 0; x < w; ++x, row += 4, to += 4) {
          to[0] = row[l.b];
          to[1] = row[l.g];
          to[2] = row[l.r];
          to[3] = 0xFF;
        }
      }
    }
    slot.presentedNanos = presentedTime(buffer);
    target->publish();
  }

  // The header's presentation time where it is one of this machine's
  // monotonic clock (within a second of now); otherwise its arrival.
  static std::int64_t presentedTime(spa_buffer* buffer) {
    const std::int64_t now = monotonicNow();
    const auto* header =
        static_cast<const spa_meta_header*>(spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    // With now at 5.0 s, a stamp of 4.99 s is used, while 3.9 s or 5.1 s gives now, so the result
    // is never later than now.
    if (header && header->pts > 0 && header->pts <= now && now - header->pts < 1'000'000'000) return header->pts;
    return now;
  }
};

PipeWireVideoStream::PipeWireVideoStream(std::shared_ptr<pipewire::Connection> connection, std::uint32_t nodeId)
    : impl_(std::make_unique<Impl>()) {
  impl_->connection = std::move(connection);
  Impl& i = *impl_;
  i.events.version = PW_VERSION_STREAM_EVENTS;
  i.events.state_changed = &Impl::onStateChanged;
  i.events.param_changed = &Impl::onParamChanged;
  i.events.process = &Impl::onProcess;

  // Held to the end of the constructor, so no callback runs on the loop thread before the stream
  // is fully set up.
  pipewire::ThreadLoop::Lock lock(i.connection->loop());
  if (i.connection->lost()) throw CaptureError("The connection to the PipeWire server was lost");
  // Never linked to another source when this one goes away.
  pw_properties* properties = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_DONT_RECONNECT, "true",
                                                nullptr);
  i.stream = pw_stream_new(i.connection->core(), "pelorin-screen", properties);
  if (!i.stream) throw CaptureError("The screen stream cannot be opened");
  pw_stream_add_listener(i.stream, &i.listener, &i.events, &i);

  std::uint8_t buffer[1024];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
  spa_fraction defaultRate{60, 1}, minRate{0, 1}, maxRate{1000, 1};
  // The 9 counts the default and eight alternatives, which is why BGRx stands twice. The list has
  // to match layoutOf: a format offered here but unknown there would end the stream.
  const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB,
                             SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
      SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
  const int result = pw_stream_connect(
      i.stream, PW_DIRECTION_INPUT, nodeId,
      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &format, 1);
  if (result < 0) {
    // The destructor does not run for a constructor that throws, so the stream is undone here; the
    // hook goes first so that destroying the stream calls no listener.
    spa_hook_remove(&i.listener);
    pw_stream_destroy(i.stream);
    throw CaptureError("The screen stream cannot be opened");
  }
}

PipeWireVideoStream::~PipeWireVideoStream() {
  pipewire::ThreadLoop::Lock lock(impl_->connection->loop());
  // Under the loop's lock no callback is running, and with the hook gone none can start while the
  // stream is destroyed; only then is Impl freed.
  spa_hook_remove(&impl_->listener);
  pw_stream_destroy(impl_->stream);
}

std::optional<PipeWireVideoStream::Picture> PipeWireVideoStream::copyLatest(std::vector<std::uint8_t>& pixels,
                                                                           bool withCursor) {
  Impl& i = *impl_;
  std::shared_ptr<FrameMailbox> box;
  {
    // Only the pointer is taken under boxLock, so a format change on the loop thread does not wait
    // for the pixel copy below.
    std::lock_guard guard(i.boxLock);
    box = i.box;
  }
  std::lock_guard reading(i.readLock);
  // Until the first picture of a new size comes, the last one of the old
  // size stands.
  if (box && box->hasPublished()) i.shown = std::move(box);
  if (!i.shown) return std::nullopt;
  const FrameMailbox::Slot* slot = i.shown->read();
  if (!slot) return std::nullopt;
  pixels.assign(slot->bgra.begin(), slot->bgra.end());
  Picture picture{slot->width, slot->height, slot->presentedNanos, slot->sequence};
  if (withCursor) {
    // read() gives the last image again when no new one came, and nullptr until the first; an
    // empty image clears cursorImage and with it the drawing.
    if (const FrameMailbox::Slot* image = i.cursorImages.read()) {
      i.cursorWidth = image->width;
      i.cursorHeight = image->height;
      i.hotX = image->hotX;
      i.hotY = image->hotY;
      i.cursorImage.resize(std::size_t(image->width) * image->height);
      if (!i.cursorImage.empty()) std::memcpy(i.cursorImage.data(), image->bgra.data(), i.cursorImage.size() * 4);
    }
    // The position is that of the hot spot: at (100, 50) with a hot spot of (4, 4) the image's
    // corner goes to (96, 46).
    if (const auto at = cursorPosition(); at && !i.cursorImage.empty())
      blendCursor(pixels.data(), picture.width, picture.height, i.cursorImage.data(), i.cursorWidth, i.cursorHeight,
                  int(at->x) - i.hotX, int(at->y) - i.hotY);
  }
  return picture;
}

// Polls every 5 ms, because publish() signals nobody. An earlier picture in shown also counts, so
// a size change does not make a caller wait again.
bool PipeWireVideoStream::waitForPicture(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard guard(impl_->boxLock);
      if (impl_->box && impl_->box->hasPublished()) return true;
    }
    {
      std::lock_guard reading(impl_->readLock);
      if (impl_->shown) return true;
    }
    if (ended() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<Point> PipeWireVideoStream::cursorPosition() const {
  if (!impl_->cursorVisible.load(std::memory_order_relaxed)) return std::nullopt;
  const std::uint64_t at = impl_->cursorAt.load(std::memory_order_relaxed);
  // The casts back to 32-bit integers restore the sign: 0xFFFFFFFB becomes -5.
  const int x = std::int32_t(at >> 32), y = std::int32_t(at & 0xFFFFFFFF);
  return Point{double(x), double(y)};
}

bool PipeWireVideoStream::reportsCursor() const { return impl_->cursorSeen.load(std::memory_order_relaxed); }

std::optional<std::string> PipeWireVideoStream::ended() const {
  if (impl_->connection->lost()) return std::string("The connection to the PipeWire server was lost");
  std::lock_guard guard(impl_->endLock);
  return impl_->endReason;
}

void PipeWireVideoStream::markEnded(const std::string& reason) { impl_->end(reason); }

// 0 x 0 until a format is agreed. After a size change it runs ahead of copyLatest, which returns
// the old size until a new picture comes.
std::pair<int, int> PipeWireVideoStream::size() const { return {impl_->width.load(), impl_->height.load()}; }

}  // namespace pelorin::capture
