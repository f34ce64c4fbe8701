/*
 * Gives every stem the unchanged input, either as full copies in memory or by streaming a file to
 * the sink block by block. Both ways keep the song's rate, channels and length, which is what
 * stem_layout announces.
 */
#include "PassthroughSeparator.h"

#include <algorithm>

#include "AudioBuffer.h"
#include "LargeBuffer.h"

namespace veltrum {

Result<StemBuffers> PassthroughSeparator::separate_with_progress(const AudioBuffer& input,
                                                                 const ProgressCallback& progress) const {
  StemBuffers stems;
  for (Stem stem : kStems) {
    AudioBuffer copy;
    copy.sample_rate = input.sample_rate;
    for (const auto& channel : input.channels) copy.channels.push_back(copy_large(channel));
    stems.emplace_back(stem, std::move(copy));
  }
  if (progress) progress(1.0f);
  return stems;
}

StemLayout PassthroughSeparator::stem_layout(std::size_t channels, std::uint32_t sample_rate,
                                             std::size_t frames) const {
  return {channels, sample_rate, frames};
}

Result<void> PassthroughSeparator::separate_song(SongFile& song, StemSink& sink,
                                                 const ProgressCallback& progress) const {
  const std::size_t count = song.channel_count();
  // A block's size is shared among the channels, so more channels mean fewer frames per read; at
  // least one frame keeps the loop below advancing.
  const std::size_t per_block = std::max<std::size_t>(1, AudioBuffer::kFileBlockSamples / count);
  std::vector<std::vector<float>> block(count, std::vector<float>(std::min(per_block, song.frames())));
  std::vector<std::span<float>> into(count);
  std::vector<std::span<const float>> from(count);
  for (std::size_t start = 0; start < song.frames(); start += per_block) {
    const std::size_t n = std::min(per_block, song.frames() - start);
    for (std::size_t c = 0; c < count; ++c) {
      // Cut to n because the last block may be shorter than the buffers; `from` views the same
      // memory, so the sink sees what the read stored.
      into[c] = std::span<float>(block[c].data(), n);
      from[c] = into[c];
    }
    if (auto read = song.read(start, n, into); !read) return read;
    // Every stem receives the block before the next read overwrites it, so the stems grow in step.
    for (Stem stem : kStems)
      if (auto appended = sink.append(stem, from); !appended) return appended;
  }
  if (progress) progress(1.0f);
  return {};
}

}  // namespace veltrum
