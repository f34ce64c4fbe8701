#pragma once
// A song handed from the thread that decodes it to the threads that measure
// it while it is still being decoded. The samples pass through a ring of a
// fixed number of frames, so no one waits for the whole song and the song is
// never held whole. Every reader reads forward; the decoder waits while the
// slowest reader still needs a frame it would overwrite, and a reader waits
// until the frames it asks for are there.
#include <condition_variable>
#include <memory>
#include <cstddef>
#include <mutex>
#include <span>
#include <vector>

#include "Signal.h"

namespace veltrum {

class SongStream {
 public:
  // Frames the decoder writes at a time; the ring holds `ring_blocks` of
  // them (at least 2). Readers 0 to `readers` - 1 all start at frame 0.
  static constexpr std::size_t kBlockFrames = std::size_t{1} << 14;
  SongStream(std::size_t channels, std::size_t frames, std::size_t readers, std::size_t ring_blocks);
  SongStream(const SongStream&) = delete;
  SongStream& operator=(const SongStream&) = delete;

  std::size_t channel_count() const { return ring_.size(); }
  std::size_t frames() const { return frames_; }
  // Frames the ring holds: the whole song when it is at most `ring_blocks`
  // long, else `ring_blocks` blocks.
  std::size_t capacity() const { return capacity_; }

  // Decoder: one span per channel for the next block (kBlockFrames frames,
  // fewer at the end), once the readers have left room for it; empty when
  // the song is complete or the stream was abandoned. Call written() after
  // filling them.
  std::vector<std::span<float>> next_block();
  void written();
  // Nothing more will be written: readers waiting or still to read get
  // silence and finish, and next_block() gives nothing.
  void abandon();

  // Readers: the mono mix (the average of the channels) or one channel, as a
  // signal that reader `reader` reads forward. A read of up to capacity() -
  // kBlockFrames frames is always served; one the ring cannot hold throws
  // std::length_error, and a read that starts before the reader's last one
  // throws std::logic_error.
  Signal mono(std::size_t reader);
  Signal channel(std::size_t reader, std::size_t c);
  // The reader needs nothing more: the decoder no longer waits for it.
  void finished(std::size_t reader);

 private:
  // Waits until frames [start, start + count) are there; false when the
  // stream was abandoned. Tells the decoder that `reader` needs nothing
  // before `start`.
  bool wait_for(std::size_t reader, std::size_t start, std::size_t count);
  // Copies channel c's frames [start, start + out.size()) out of the ring.
  void copy(std::size_t c, std::size_t start, std::span<float> out) const;
  std::size_t slowest_reader() const;
  // Whether the block the decoder waits to write fits beside the slowest reader.
  bool has_room() const;

  // Left uninitialised: a frame is read only after it was written, and the
  // pages are first touched by the decoder rather than before it starts.
  std::vector<std::unique_ptr<float[]>> ring_;
  std::size_t frames_, capacity_;

  mutable std::mutex mutex_;
  std::condition_variable arrived_, room_;
  std::size_t written_ = 0, pending_ = 0, wanted_end_ = 0;
  std::vector<std::size_t> needed_from_;  // per reader; frames_ once finished
  bool abandoned_ = false;
  bool decoder_waiting_ = false;
};

// Marks a reader finished when the stage that reads it ends, however it ends.
class FinishedReading {
 public:
  FinishedReading(SongStream& stream, std::size_t reader) : stream_(stream), reader_(reader) {}
  ~FinishedReading() { stream_.finished(reader_); }
  FinishedReading(const FinishedReading&) = delete;
  FinishedReading& operator=(const FinishedReading&) = delete;

 private:
  SongStream& stream_;
  std::size_t reader_;
};

}  // namespace veltrum
