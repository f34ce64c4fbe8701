// Linear PCM files written directly, so their bytes are exactly a header and
// the samples, with no other chunks:
// - WAV: a 44-byte header for integer PCM, a 68-byte one with the extensible
//   format (float sub-format) for 32-bit float; little-endian samples.
// - AIFF: FORM/AIFF with COMM and SSND for integer PCM, FORM/AIFC with FVER,
//   COMM ('fl32') and SSND for 32-bit float; big-endian samples.
// Integer samples clamp to the format's range instead of wrapping. Sizes
// and the frame count are filled in at each flush() and when the file is
// closed, so a file whose program died plays up to its last flush.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AudioFileBackends.h"
#include "MediaError.h"

namespace pelorin::media {

namespace {

constexpr std::uint8_t kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

class Bytes {
 public:
  explicit Bytes(bool bigEndian) : big_(bigEndian) {}
  void put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back((v >> (8 * (big_ ? n - 1 - i : i))) & 0xFF);
  }
  void tag(const char* t) { b.insert(b.end(), t, t + 4); }
  std::vector<std::uint8_t> b;

 private:
  bool big_;
};

class PcmFileBackend : public AudioFile::Backend {
 public:
  PcmFileBackend(const std::filesystem::path& path, const AudioFileSettings& s, bool aiff)
      : aiff_(aiff), channels_(s.numberOfChannels) {
    isFloat_ = s.linearPCMIsFloat.value_or(false);
    bits_ = s.linearPCMBitDepth.value_or(isFloat_ ? 32 : 16);
    // WAV is little-endian and AIFF big-endian: the other order is one the
    // file type cannot hold.
    if (s.linearPCMIsBigEndian.value_or(aiff) != aiff) throw MediaError("Audio file settings not supported: byte order");
    if (isFloat_ ? bits_ != 32 : (bits_ != 16 && bits_ != 24 && bits_ != 32))
      throw MediaError("Audio file settings not supported: bit depth " + std::to_string(bits_));
    rate_ = static_cast<std::uint32_t>(std::lround(s.sampleRate));
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw MediaError("Cannot create audio file '" + path.string() + "': " + std::strerror(errno), errno);
    writeHeader(0);
  }
  ~PcmFileBackend() override {
    if (file_) std::fclose(file_);
  }

  void writeInterleaved(const float* samples, std::int64_t frames) override {
    const std::size_t count = static_cast<std::size_t>(frames) * channels_;
    const int bytes = bits_ / 8;
    scratch_.resize(count * bytes);
    const double scale = std::ldexp(1.0, bits_ - 1);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t word;
      if (isFloat_) {
        word = std::bit_cast<std::uint32_t>(samples[i]);
      } else {
        const double v = std::clamp(std::nearbyint(static_cast<double>(samples[i]) * scale), -scale, scale - 1);
        word = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::isnan(v) ? 0 : v));
      }
      std::uint8_t* out = scratch_.data() + i * bytes;
      for (int k = 0; k < bytes; ++k) out[k] = (word >> (8 * (aiff_ ? bytes - 1 - k : k))) & 0xFF;
    }
    if (dataBytes_ + scratch_.size() + headerSize_ > 0xFFFFFFF0ull)
      throw MediaError("Audio file write failed: the file cannot hold more than 4 GiB");
    if (std::fwrite(scratch_.data(), 1, scratch_.size(), file_) != scratch_.size()) fail();
    dataBytes_ += scratch_.size();
    frames_ += static_cast<std::uint64_t>(frames);
  }

  void writePlanar(const float* const* planes, std::int64_t frames) override {
    interleaved_.resize(static_cast<std::size_t>(frames) * channels_);
    for (std::int64_t i = 0; i < frames; ++i)
      for (int c = 0; c < channels_; ++c) interleaved_[i * channels_ + c] = planes[c][i];
    writeInterleaved(interleaved_.data(), frames);
  }

  // Everything written so far reaches the file before the header counts
  // it, so the sizes on disk never claim a frame that is not there.
  void flush() override {
    if (writeErrno_) throw MediaError(std::string("Audio file write failed: ") + std::strerror(writeErrno_), writeErrno_);
    if (std::fflush(file_) != 0) fail();
    if (!rewriteHeader(dataBytes_)) fail();
  }

  // Fills in the sizes. After a failed write (a full disk, say) the header
  // is rewritten in place for the whole frames that reached the disk, so
  // the file plays as far as it got; the failure is thrown again.
  void close() override {
    int error = writeErrno_;
    if (!error) {
      bool ok = !(dataBytes_ & 1) || std::fputc(0, file_) != EOF;
      ok = ok && std::fflush(file_) == 0;
      ok = ok && rewriteHeader(dataBytes_);
      if (!ok) error = errno ? errno : EIO;
    }
    if (error) salvage();
    std::FILE* f = file_;
    file_ = nullptr;
    const bool closed = std::fclose(f) == 0;
    if (error || !closed)
      throw MediaError(std::string("Audio file close failed: ") + std::strerror(error ? error : errno), error);
  }

 private:
  void writeHeader(std::uint64_t dataBytes) {
    const std::vector<std::uint8_t> h = headerBytes(dataBytes);
    headerSize_ = h.size();
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail();
  }

  // Over the first bytes of the file, past the stdio buffer (flushed or given up).
  bool rewriteHeader(std::uint64_t dataBytes) {
    const std::vector<std::uint8_t> h = headerBytes(dataBytes);
    return ::pwrite(fileno(file_), h.data(), h.size(), 0) == static_cast<ssize_t>(h.size());
  }

  // The whole frames on disk after a failed write.
  void salvage() {
    struct stat st {};
    if (::fstat(fileno(file_), &st) != 0 || static_cast<std::uint64_t>(st.st_size) < headerSize_) return;
    const std::uint64_t blockAlign = static_cast<std::uint64_t>(channels_) * bits_ / 8;
    frames_ = (static_cast<std::uint64_t>(st.st_size) - headerSize_) / blockAlign;
    rewriteHeader(frames_ * blockAlign);
  }

  std::vector<std::uint8_t> headerBytes(std::uint64_t dataBytes) const {
    Bytes h(aiff_);
    const std::uint64_t pad = dataBytes & 1;
    const int blockAlign = channels_ * bits_ / 8;
    if (!aiff_) {
      h.tag("RIFF");
      h.put((isFloat_ ? 60 : 36) + dataBytes + pad, 4);
      h.tag("WAVE");
      h.tag("fmt ");
      h.put(isFloat_ ? 40 : 16, 4);
      h.put(isFloat_ ? 0xFFFE : 1, 2);
      h.put(channels_, 2);
      h.put(rate_, 4);
      h.put(static_cast<std::uint64_t>(rate_) * blockAlign, 4);
      h.put(blockAlign, 2);
      h.put(bits_, 2);
      if (isFloat_) {
        h.put(22, 2);
        h.put(bits_, 2);
        h.put(channels_ == 2 ? 0x3 : (channels_ == 1 ? 0x4 : 0), 4);
        h.b.insert(h.b.end(), std::begin(kFloatGuid), std::end(kFloatGuid));
      }
      h.tag("data");
      h.put(dataBytes, 4);
    } else {
      const std::uint64_t commSize = isFloat_ ? 24 : 18;
      h.tag("FORM");
      h.put(4 + (isFloat_ ? 12 : 0) + 8 + commSize + 16 + dataBytes + pad, 4);
      h.tag(isFloat_ ? "AIFC" : "AIFF");
      if (isFloat_) {
        h.tag("FVER");
        h.put(4, 4);
        h.put(0xA2805140, 4);  // AIFC version 1
      }
      h.tag("COMM");
      h.put(commSize, 4);
      h.put(channels_, 2);
      h.put(frames_, 4);
      h.put(bits_, 2);
      putExtended(h, rate_);
      if (isFloat_) {
        h.tag("fl32");
        h.put(0, 2);  // empty compression name, padded to even length
      }
      h.tag("SSND");
      h.put(8 + dataBytes, 4);
      h.put(0, 4);  // offset
      h.put(0, 4);  // block size
    }
    return std::move(h.b);
  }

  // The sample rate as an 80-bit IEEE extended number.
  static void putExtended(Bytes& h, std::uint32_t rate) {
    if (rate == 0) return h.put(0, 8), h.put(0, 2);
    const int exponent = std::bit_width(rate) - 1;
    h.put(16383 + exponent, 2);
    h.put(static_cast<std::uint64_t>(rate) << (63 - exponent), 8);
  }

  [[noreturn]] void fail() {
    writeErrno_ = errno ? errno : EIO;
    throw MediaError(std::string("Audio file write failed: ") + std::strerror(writeErrno_), writeErrno_);
  }

  bool aiff_;
  std::FILE* file_ = nullptr;
  int channels_;
  bool isFloat_;
  int bits_;
  std::uint32_t rate_;
  std::size_t headerSize_ = 0;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t frames_ = 0;
  int writeErrno_ = 0;  // of the first failed write
  std::vector<std::uint8_t> scratch_;
  std::vector<float> interleaved_;
};

}  // namespace

std::unique_ptr<AudioFile::Backend> makePcmFileBackend(const std::filesystem::path& path,
                                                       const AudioFileSettings& settings, bool aiff) {
  return std::make_unique<PcmFileBackend>(path, settings, aiff);
}

}  // namespace pelorin::media
