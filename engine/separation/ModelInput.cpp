#include "ModelInput.h"

#include <algorithm>
#include <span>

#include "LinearResampler.h"

namespace veltrum {
namespace {

// At the model's rate already, the song's own channels are read in place
// (the song is not copied); otherwise the converted channels are kept here.
class MemoryInput final : public ModelInput {
 public:
  MemoryInput(const AudioBuffer& input, std::uint32_t model_rate) {
    if (input.channels.empty()) return;
    const std::vector<float>& left = input.channels[0];
    const std::vector<float>& right = input.channels.size() > 1 ? input.channels[1] : left;
    if (input.sample_rate == model_rate) {
      left_ = left;
      right_ = right;
    } else {
      converted_left_ = resample_linear(left, input.sample_rate, model_rate);
      converted_right_ = resample_linear(right, input.sample_rate, model_rate);
      left_ = converted_left_;
      right_ = converted_right_;
    }
  }

  std::size_t length() const override { return left_.size(); }

  Result<void> copy_segment(std::size_t begin, std::size_t count, std::vector<float>& segment) override {
    std::fill(segment.begin(), segment.end(), 0.0f);
    std::copy_n(left_.begin() + static_cast<std::ptrdiff_t>(begin), count, segment.begin());
    if (begin < right_.size()) {
      std::copy_n(right_.begin() + static_cast<std::ptrdiff_t>(begin), std::min(count, right_.size() - begin),
                  segment.begin() + static_cast<std::ptrdiff_t>(segment.size() / 2));
    }
    return {};
  }

 private:
  std::vector<float> converted_left_, converted_right_;
  std::span<const float> left_, right_;
};

// Keeps the converted samples from the current segment's start on, and
// reads and converts more of the file as a segment reaches past them. Every
// channel of a WAV file is as long as the others.
class FileInput final : public ModelInput {
 public:
  FileInput(SongFile& song, std::uint32_t model_rate)
      : song_(song),
        left_(song.frames(), song.sample_rate(), model_rate),
        right_(song.frames(), song.sample_rate(), model_rate),
        right_channel_(song.channel_count() > 1 ? 1 : 0),
        block_(song.channel_count()) {}

  std::size_t length() const override { return left_.output_length(); }

  Result<void> copy_segment(std::size_t begin, std::size_t count, std::vector<float>& segment) override {
    const std::size_t behind = std::min(begin - kept_from_, left_kept_.size());
    left_kept_.erase(left_kept_.begin(), left_kept_.begin() + static_cast<std::ptrdiff_t>(behind));
    right_kept_.erase(right_kept_.begin(), right_kept_.begin() + static_cast<std::ptrdiff_t>(behind));
    kept_from_ += behind;
    while (kept_from_ + left_kept_.size() < begin + count && read_ < song_.frames()) {
      if (auto more = read_more(); !more) return more;
    }
    std::fill(segment.begin(), segment.end(), 0.0f);
    const auto at = static_cast<std::ptrdiff_t>(begin - kept_from_);
    std::copy_n(left_kept_.begin() + at, count, segment.begin());
    std::copy_n(right_kept_.begin() + at, count, segment.begin() + static_cast<std::ptrdiff_t>(segment.size() / 2));
    return {};
  }

 private:
  static constexpr std::size_t kReadFrames = 1 << 16;

  Result<void> read_more() {
    const std::size_t n = std::min(kReadFrames, song_.frames() - read_);
    std::vector<std::span<float>> into(block_.size());
    for (std::size_t c = 0; c < block_.size(); ++c) {
      block_[c].resize(n);
      into[c] = block_[c];
    }
    if (auto read = song_.read(read_, n, into); !read) return read;
    read_ += n;
    left_.push(block_[0], left_kept_);
    right_.push(block_[right_channel_], right_kept_);
    return {};
  }

  SongFile& song_;
  LinearResampler left_, right_;
  std::size_t right_channel_;
  std::vector<std::vector<float>> block_;  // the frames last read, one sequence per channel
  std::size_t read_ = 0;                   // frames of the file read so far
  std::size_t kept_from_ = 0;              // index of the first converted sample kept
  std::vector<float> left_kept_, right_kept_;
};

}  // namespace

std::unique_ptr<ModelInput> model_input(const AudioBuffer& song, std::uint32_t model_rate) {
  return std::make_unique<MemoryInput>(song, model_rate);
}

std::unique_ptr<ModelInput> model_input(SongFile& song, std::uint32_t model_rate) {
  return std::make_unique<FileInput>(song, model_rate);
}

}  // namespace veltrum
