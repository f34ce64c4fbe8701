#include "SongStream.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace veltrum {

SongStream::SongStream(std::size_t channels, std::size_t frames, std::size_t readers, std::size_t ring_blocks)
    : ring_(channels), frames_(frames), needed_from_(readers, 0) {
  // A short song needs no more ring than its own length, in whole blocks.
  const std::size_t song_blocks = (frames + kBlockFrames - 1) / kBlockFrames;
  capacity_ = std::max<std::size_t>(std::min(ring_blocks, song_blocks), 2) * kBlockFrames;
  for (auto& channel : ring_) channel = std::make_unique_for_overwrite<float[]>(capacity_);
}

std::size_t SongStream::slowest_reader() const {
  std::size_t slowest = frames_;
  for (const std::size_t from : needed_from_) slowest = std::min(slowest, from);
  return slowest;
}

bool SongStream::has_room() const { return wanted_end_ <= slowest_reader() + capacity_; }

std::vector<std::span<float>> SongStream::next_block() {
  std::unique_lock lock(mutex_);
  const std::size_t count = std::min(kBlockFrames, frames_ - written_);
  decoder_waiting_ = true;
  wanted_end_ = written_ + count;
  room_.wait(lock, [&] { return abandoned_ || has_room(); });
  decoder_waiting_ = false;
  if (abandoned_ || count == 0) return {};
  pending_ = count;
  // The ring is a whole number of blocks and every block but the last is
  // whole, so a block never wraps around the ring's end.
  const std::size_t slot = written_ % capacity_;
  std::vector<std::span<float>> block;
  block.reserve(ring_.size());
  for (auto& channel : ring_) block.emplace_back(channel.get() + slot, count);
  return block;
}

void SongStream::written() {
  {
    std::lock_guard lock(mutex_);
    written_ += pending_;
    pending_ = 0;
  }
  arrived_.notify_all();
}

void SongStream::abandon() {
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  arrived_.notify_all();
  room_.notify_all();
}

void SongStream::finished(std::size_t reader) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    needed_from_.at(reader) = frames_;
    wake = decoder_waiting_;
  }
  if (wake) room_.notify_all();
}

bool SongStream::wait_for(std::size_t reader, std::size_t start, std::size_t count) {
  std::unique_lock lock(mutex_);
  std::size_t& from = needed_from_.at(reader);
  // Going back or asking for more than the ring holds would let the decoder
  // overwrite what is being read, or wait for ever.
  // The decoder writes whole blocks, so the read's last block must fit in
  // the ring beside the read's first frame.
  const std::size_t last_block_end = std::min((start + count + kBlockFrames - 1) / kBlockFrames * kBlockFrames, frames_);
  if (start < from) throw std::logic_error("song stream: a reader went back");
  if (last_block_end > start + capacity_) throw std::length_error("song stream: a read larger than the ring");
  const bool moved = start > from;
  from = start;
  // The decoder is woken only once there is room for its block, not at every
  // step of every reader.
  if (moved && decoder_waiting_ && has_room()) room_.notify_all();
  arrived_.wait(lock, [&] { return abandoned_ || written_ >= start + count; });
  return !abandoned_;
}

void SongStream::copy(std::size_t c, std::size_t start, std::span<float> out) const {
  const float* channel = ring_[c].get();
  const std::size_t slot = start % capacity_;
  const std::size_t first = std::min(out.size(), capacity_ - slot);
  std::copy_n(channel + slot, first, out.begin());
  std::copy_n(channel, out.size() - first, out.begin() + static_cast<std::ptrdiff_t>(first));
}

Signal SongStream::channel(std::size_t reader, std::size_t c) {
  return {frames_, [this, reader, c](std::size_t start, std::span<float> out) {
            if (!wait_for(reader, start, out.size())) return std::fill(out.begin(), out.end(), 0.0f);
            copy(c, start, out);
          }};
}

Signal SongStream::mono(std::size_t reader) {
  // The arithmetic of the whole-song mix, so that the bits are the same.
  auto scratch = std::make_shared<std::vector<float>>();
  return {frames_, [this, reader, scratch](std::size_t start, std::span<float> out) {
            if (!wait_for(reader, start, out.size())) return std::fill(out.begin(), out.end(), 0.0f);
            const float count = static_cast<float>(ring_.size());
            std::fill(out.begin(), out.end(), 0.0f);
            scratch->resize(out.size());
            for (std::size_t c = 0; c < ring_.size(); ++c) {
              copy(c, start, *scratch);
              for (std::size_t i = 0; i < out.size(); ++i) out[i] += (*scratch)[i];
            }
            for (float& v : out) v /= count;
          }};
}

}  // namespace veltrum
