/*
 * Publishes a PipeWire output stream and paints a picture into it each time a timer on the
 * connection's loop fires. The constructor offers one format; once a reader agrees, onParamChanged
 * stores the size and describes the buffers, and onStateChanged runs the timer while the stream is
 * streaming. onTimeout then fills, stamps and queues one buffer. The test's thread steers the
 * picture through the owner's atomics, takes the loop's lock for calls on the stream, and shares
 * the list of colour changes under a mutex. end() takes all this down in a fixed order.
 */
#include "TestVideoSource.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "pipewire/Connection.h"

namespace pelorin::testing {

namespace {
// The cursor image is 16 x 16 pixels of 4 bytes, 1024 bytes; the metadata size asked for and the
// image drawn both depend on it.
constexpr int kCursorSide = 16;

// Where red, green and blue go in a 4-byte pixel of `format`.
void place(std::uint32_t format, std::uint32_t rgb, std::uint8_t* px) {
  // Narrowing keeps the low byte: 0x123456 gives r 0x12, g 0x34 and b 0x56.
  const std::uint8_t r = rgb >> 16, g = rgb >> 8, b = rgb;
  switch (format) {
    case SPA_VIDEO_FORMAT_RGBx: case SPA_VIDEO_FORMAT_RGBA: px[0] = r; px[1] = g; px[2] = b; px[3] = 0xFF; break;
    case SPA_VIDEO_FORMAT_xRGB: case SPA_VIDEO_FORMAT_ARGB: px[0] = 0xFF; px[1] = r; px[2] = g; px[3] = b; break;
    case SPA_VIDEO_FORMAT_xBGR: case SPA_VIDEO_FORMAT_ABGR: px[0] = 0xFF; px[1] = b; px[2] = g; px[3] = r; break;
    // BGRx and BGRA land here, as does a format not listed above. The fourth byte is 0xFF
    // throughout, so formats with alpha come out opaque.
    default: px[0] = b; px[1] = g; px[2] = r; px[3] = 0xFF; break;
  }
}
}  // namespace

// After construction these fields belong to the loop's callbacks, or to code holding the loop's
// lock. The exceptions are node, which is atomic, and changes, which has its own mutex.
struct TestVideoSource::Impl {
  TestVideoSource* owner = nullptr;
  std::unique_ptr<pipewire::Connection> connection;
  pw_stream* stream = nullptr;
  spa_hook listener{};
  pw_stream_events events{};
  spa_source* timer = nullptr;
  std::uint32_t format = SPA_VIDEO_FORMAT_BGRx;
  bool cursorMetadata = false;
  int intervalMs = 10;
  bool moving = false;
  bool clockBar = false;
  bool lying = false;
  // Counts only pictures with moving stripes, and sets how far the stripes have moved.
  std::uint64_t drawn = 0;
  std::uint64_t sentCount = 0;
  // The changes of colour: each new colour with when its first picture was sent.
  mutable std::mutex changesMutex;
  std::vector<std::pair<std::uint32_t, std::int64_t>> changes;
  // Empty before the first honest picture, which therefore counts as a change whatever its colour.
  std::optional<std::uint32_t> lastColour;
  int width = 0, height = 0;  // agreed
  // Set from the loop thread and polled by nodeId().
  std::atomic<std::uint32_t> node{SPA_ID_INVALID};

  // Call with the loop locked. The new size takes effect only when the reader agrees and
  // onParamChanged runs; until then pictures keep the old one.
  void offer(int w, int h) {
    std::uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle size{std::uint32_t(w), std::uint32_t(h)};
    spa_fraction rate{100, 1};
    const spa_pod* param = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    if (stream) pw_stream_update_params(stream, &param, 1);
  }

  static void onParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* self = static_cast<Impl*>(data);
    // A null param means the format was cleared; the last agreed size then stays.
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    self->width = int(info.size.width);
    self->height = int(info.size.height);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[3];
    int n = 0;
    // Asks for 4 buffers, accepting 2 to 16, each one block of tightly packed rows. At 320 x 200
    // that is a stride of 1280 and a size of 256000 bytes.
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(self->width * self->height * 4), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(self->width * 4)));
    params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    // Without this request the buffers carry no cursor metadata, and onTimeout skips the pointer.
    if (self->cursorMetadata)
      params[n++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
          &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
          SPA_PARAM_META_size,
          SPA_POD_Int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + kCursorSide * kCursorSide * 4)));
    pw_stream_update_params(self->stream, params, n);
  }

  static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    auto* self = static_cast<Impl*>(data);
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
      self->node = pw_stream_get_node_id(self->stream);
    // The first expiry is 1 ns away because an all-zero time would disarm the timer. An interval
    // of 1500 ms splits into 1 s and 500,000,000 ns.
    timespec first{0, 1}, every{self->intervalMs / 1000, long(self->intervalMs % 1000) * 1'000'000};
    pw_loop* loop = self->connection->loop().loop();
    if (state == PW_STREAM_STATE_STREAMING)
      pw_loop_update_timer(loop, self->timer, &first, &every, false);
    else
      pw_loop_update_timer(loop, self->timer, nullptr, nullptr, false);
  }

  // White for pixels 0 ... ms, black after, in the middle rows.
  void drawClockBar(std::uint8_t* p, int ms) const {
    std::uint8_t white[4], black[4];
    place(format, 0xFFFFFF, white);
    place(format, 0x000000, black);
    // A picture narrower than 1000 pixels cuts the bar off: at 320 wide, every millisecond from
    // 319 up looks fully white.
    const int bar = std::min(width, 1000);
    // Sixteen rows, clamped to the picture: 92 to 107 for a height of 200.
    for (int y = std::max(0, height / 2 - 8); y < std::min(height, height / 2 + 8); ++y)
      for (int x = 0; x < bar; ++x) std::memcpy(p + (std::size_t(y) * width + x) * 4, x <= ms ? white : black, 4);
  }

  static void onTimeout(void* data, uint64_t) {
    auto* self = static_cast<Impl*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(self->stream);
    // No buffer is free while the reader holds them all; this picture is skipped and not counted.
    if (!b) return;
    spa_buffer* buf = b->buffer;
    auto* p = static_cast<std::uint8_t*>(buf->datas[0].data);
    if (!p || self->width <= 0) {
      // A dequeued buffer has to be queued again even when nothing was drawn, or the stream would
      // run out of them.
      pw_stream_queue_buffer(self->stream, b);
      return;
    }
    // A lying picture is red: a reader that takes one shows it.
    const bool lies = self->lying && self->sentCount % 2 == 1;
    // The picture's time is when its colour is read: filling it may take a
    // loaded machine a while, and the picture shows that moment, not a later one.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint32_t colour = self->owner->colour_.load();
    // Lying pictures neither record a change nor touch lastColour, so a colour set during one is
    // recorded with the next honest picture.
    const bool changed = !lies && colour != self->lastColour;
    if (changed) self->lastColour = colour;
    std::uint8_t pixel[4];
    place(self->format, lies ? 0xFF0000 : colour, pixel);
    const std::size_t count = std::size_t(self->width) * self->height;
    if (self->moving) {
      // One row of stripes 64 pixels wide, moved 8 pixels a picture, copied to every row.
      std::uint8_t dark[4];
      place(self->format, 0x202020, dark);
      // The pattern repeats every 128 pixels, that is every 16 pictures. With drawn at 3 the shift
      // is 24, so x = 39 still has the colour (63 / 64 is 0) and x = 40 is dark (64 / 64 is 1).
      const int shift = int(self->drawn++ * 8 % 128);
      for (int x = 0; x < self->width; ++x) std::memcpy(p + x * 4, ((x + shift) / 64) % 2 ? dark : pixel, 4);
      for (int y = 1; y < self->height; ++y) std::memcpy(p + std::size_t(y) * self->width * 4, p, std::size_t(self->width) * 4);
    } else {
      for (std::size_t i = 0; i < count; ++i) std::memcpy(p + i * 4, pixel, 4);
    }
    // Uses the same reading as the header's pts, so bar and timestamp agree: 12,345,678,901 ns is
    // 12345 ms, shown as 345.
    if (self->clockBar) self->drawClockBar(p, int(SPA_TIMESPEC_TO_NSEC(&now) / 1'000'000 % 1000));
    if (auto* h = static_cast<spa_meta_header*>(spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof(spa_meta_header)))) {
      h->pts = SPA_TIMESPEC_TO_NSEC(&now);
      h->flags = 0;
    }
    if (auto* cursor = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
      if (!self->owner->pointerShown_) {
        // Buffers are reused, so id 0 is needed to void a cursor left from an earlier picture.
        cursor->id = 0;
      } else {
        // One load takes both coordinates, so x and y come from the same setPointer call.
        const std::uint64_t at = self->owner->pointer_;
        cursor->id = 1;
        cursor->position.x = std::int32_t(at >> 32);
        cursor->position.y = std::int32_t(at & 0xFFFFFFFF);
        cursor->hotspot.x = cursor->hotspot.y = 0;
        // The metadata holds the cursor, then the bitmap header, then the pixels. Each offset
        // counts from the start of the structure that holds it.
        cursor->bitmap_offset = sizeof(spa_meta_cursor);
        auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
        bitmap->format = SPA_VIDEO_FORMAT_BGRA;
        bitmap->size.width = bitmap->size.height = kCursorSide;
        bitmap->stride = kCursorSide * 4;
        bitmap->offset = sizeof(spa_meta_bitmap);
        auto* image = SPA_PTROFF(bitmap, bitmap->offset, std::uint8_t);
        for (int i = 0; i < kCursorSide * kCursorSide; ++i) {
          // An opaque white square.
          image[i * 4 + 0] = image[i * 4 + 1] = image[i * 4 + 2] = 0xFF;
          image[i * 4 + 3] = 0xFF;
        }
      }
    }
    buf->datas[0].chunk->offset = 0;
    buf->datas[0].chunk->size = std::uint32_t(count * 4);
    buf->datas[0].chunk->stride = self->width * 4;
    ++self->sentCount;
    // Only the descriptions are falsified; the pixels were already written at their honest places.
    // sentCount is even here, so 2, 4 and 6 give lie 1, 2 and 0, and the three kinds take turns.
    if (lies) {
      const int lie = int(self->sentCount / 2 % 3);
      if (lie == 0) buf->datas[0].chunk->offset = buf->datas[0].maxsize - 16;  // past the end
      if (lie == 1) buf->datas[0].chunk->stride = 8;                           // shorter than a row
      if (lie == 2) buf->datas[0].chunk->stride = -self->width * 4;           // backwards
      // The cursor is marked present even when the pointer is hidden, so that a reader looks at
      // the false image fields.
      if (auto* cursor = static_cast<spa_meta_cursor*>(spa_buffer_find_meta_data(buf, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        cursor->id = 1;
        cursor->bitmap_offset = sizeof(spa_meta_cursor);
        auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
        bitmap->format = SPA_VIDEO_FORMAT_BGRA;
        bitmap->size.width = bitmap->size.height = kCursorSide;
        bitmap->stride = kCursorSide * 4;
        // Lie 0 puts the pixels far outside, lie 1 claims a 4096-pixel square with a 64-byte
        // stride, and lie 2 misplaces the bitmap header itself.
        bitmap->offset = lie == 0 ? 0x7FFFFFF0u : sizeof(spa_meta_bitmap);
        if (lie == 1) bitmap->size.width = bitmap->size.height = 4096;
        if (lie == 2) cursor->bitmap_offset = 0xFFFFFFF0u;
      }
    }
    pw_stream_queue_buffer(self->stream, b);
    // Counted after queueing, so a test that sees the number rise knows the picture was handed
    // over.
    ++self->owner->sent_;
    if (changed) {
      timespec sent{};
      // A second reading, taken once the picture is queued; it is later than the pts by the time
      // spent drawing.
      clock_gettime(CLOCK_MONOTONIC, &sent);
      const std::lock_guard lock(self->changesMutex);
      self->changes.emplace_back(colour, SPA_TIMESPEC_TO_NSEC(&sent));
    }
  }
};

TestVideoSource::TestVideoSource(Options options) : impl_(std::make_unique<Impl>()) {
  Impl& i = *impl_;
  i.owner = this;
  i.format = options.format ? options.format : std::uint32_t{SPA_VIDEO_FORMAT_BGRx};
  i.cursorMetadata = options.cursorMetadata;
  i.intervalMs = options.intervalMs;
  i.moving = options.moving;
  i.clockBar = options.clockBar;
  i.lying = options.lying;
  i.connection = std::make_unique<pipewire::Connection>(-1, "pelorin-test-source");
  i.events.version = PW_VERSION_STREAM_EVENTS;
  i.events.param_changed = &Impl::onParamChanged;
  i.events.state_changed = &Impl::onStateChanged;
  // Held to the end of the constructor, so the loop can't run a callback on a half-built stream.
  pipewire::ThreadLoop::Lock lock(i.connection->loop());
  // Created unarmed, and before the stream connects, because onStateChanged sets it.
  i.timer = pw_loop_add_timer(i.connection->loop().loop(), &Impl::onTimeout, &i);
  i.stream = pw_stream_new(i.connection->core(), "pelorin-test-screen",
                           pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
  // Listening starts before connecting, so that no state or format change is missed.
  pw_stream_add_listener(i.stream, &i.listener, &i.events, &i);
  std::uint8_t buffer[512];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_rectangle size{std::uint32_t(options.width), std::uint32_t(options.height)};
  spa_fraction rate{100, 1};
  const spa_pod* param = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(i.format),
      SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
  // As the driver, the stream sets the pace with its own timer. Mapped buffers give onTimeout a
  // pointer to write through.
  pw_stream_connect(i.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                    static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), &param, 1);
}

// The atomics are declared after impl_ and so are destroyed before it; ending here first stops the
// callbacks that read them.
TestVideoSource::~TestVideoSource() { end(); }

// Polls every 5 ms for up to 10 seconds. Don't call it with the loop locked, since the loop has to
// run to set the node. After end() it still returns the last id.
std::uint32_t TestVideoSource::nodeId() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (impl_->node == SPA_ID_INVALID && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return impl_->node == SPA_ID_INVALID ? 0 : impl_->node.load();
}

void TestVideoSource::setPointer(std::optional<std::pair<int, int>> at) {
  // Packs x into the high half and y into the low half: (3, -1) becomes 0x00000003FFFFFFFF. Going
  // through 32 unsigned bits keeps a negative y from spilling into x.
  if (at) pointer_ = (std::uint64_t(std::uint32_t(at->first)) << 32) | std::uint32_t(at->second);
  // Stored after the position, so a pointer that was hidden does not reappear at its old place.
  pointerShown_ = at.has_value();
}

void TestVideoSource::resize(int width, int height) {
  // Only for use before end(), which drops the connection locked here.
  pipewire::ThreadLoop::Lock lock(impl_->connection->loop());
  impl_->offer(width, height);
}

std::optional<std::int64_t> TestVideoSource::changedTo(std::uint32_t rgb) const {
  const std::lock_guard lock(impl_->changesMutex);
  // Searches from the newest: after red at 100, blue at 200 and red at 300, asking for red gives
  // 300. The list outlives end().
  for (auto change = impl_->changes.rbegin(); change != impl_->changes.rend(); ++change)
    if (change->first == rgb) return change->second;
  return std::nullopt;
}

void TestVideoSource::end() {
  // A null stream means it has already ended, so a second call, such as the destructor's, does
  // nothing.
  if (!impl_->stream) return;
  {
    pipewire::ThreadLoop::Lock lock(impl_->connection->loop());
    // The timer goes first so that no picture is drawn into a dying stream. The listener goes
    // before the stream because destroying a stream can report a state change, and onStateChanged
    // would then set the destroyed timer.
    pw_loop_destroy_source(impl_->connection->loop().loop(), impl_->timer);
    spa_hook_remove(&impl_->listener);
    pw_stream_destroy(impl_->stream);
    impl_->stream = nullptr;
  }
  // Outside the block, because the lock belongs to this connection's loop and has to be released
  // before the loop goes.
  impl_->connection.reset();
}

}  // namespace pelorin::testing
