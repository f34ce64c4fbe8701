/*
 * Parses a RIFF/WAVE header and then hands out the samples as integers or floats. open() runs
 * read_header(), which walks the chunks, lets read_fmt() fill spec_ and stops at the data chunk,
 * where check_data() sets the sample counts and the offset of the first sample. read_int() and
 * read_float() draw their bytes through read_raw(), which shares the file position and
 * samples_left_ with seek(). Reading changes this state, so one reader cannot serve two threads at
 * once.
 */
#include "WavReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

namespace veltrum {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Bytes 2..15 of the sub-format GUID shared by the PCM and float sub-formats
// (…-0000-0010-8000-00AA00389B71); bytes 0..1 hold the format code.
constexpr std::array<unsigned char, 14> kGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

Error ill_formed(const char* reason) { return Error(std::string(WavReader::kIllFormed) + reason); }

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes; the file ending first is a short file.
Result<void> read_exact(std::FILE* file, unsigned char* out, std::size_t size) {
  if (std::fread(out, 1, size, file) == size) return {};
  if (std::ferror(file)) return std::unexpected(Error::from_errno(errno != 0 ? errno : EIO));
  return std::unexpected(Error(WavReader::kShortFile));
}

// Seeking past the end of the file succeeds, so a chunk length that reaches too far shows up only
// in the next read_exact().
Result<void> skip(std::FILE* file, std::uint64_t size) {
  if (fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) return std::unexpected(Error::from_errno(errno));
  return {};
}

std::uint64_t bytes_after_position(std::FILE* file) {
  struct stat info {};
  const off_t here = ftello(file);
  if (fstat(fileno(file), &info) != 0 || here < 0 || info.st_size <= here) return 0;
  return static_cast<std::uint64_t>(info.st_size - here);
}

}  // namespace

Result<WavReader> WavReader::open(const std::filesystem::path& path) {
  // Opened without blocking: a FIFO would otherwise hold the open until a
  // writer comes. Only a regular file has a length to check the header
  // against, so nothing else is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::from_errno(errno));
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    // close() may overwrite errno, so it is saved first.
    const int failure = errno;
    ::close(fd);
    return std::unexpected(Error::from_errno(failure));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(Error(kNotRegular));
  }
  // O_NONBLOCK was needed only for the open; the stream reads in blocking mode. Until fdopen
  // succeeds the descriptor belongs to this function, afterwards closing the stream closes it.
  const int flags = fcntl(fd, F_GETFL);
  std::FILE* raw = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
  if (raw == nullptr) {
    const int failure = errno;
    ::close(fd);
    return std::unexpected(Error::from_errno(failure));
  }
  WavReader reader(File(raw, &std::fclose));
  if (auto ok = reader.read_header(); !ok) return std::unexpected(std::move(ok).error());
  return reader;
}

Result<void> WavReader::read_header() {
  unsigned char head[12];
  // The tag is read alone so that a tiny file that is no RIFF file is reported as such, not as
  // short. The RIFF size at head + 4 is read but not checked.
  if (auto ok = read_exact(file_.get(), head, 4); !ok) return ok;
  if (std::memcmp(head, "RIFF", 4) != 0) return std::unexpected(ill_formed("no RIFF tag found"));
  if (auto ok = read_exact(file_.get(), head + 4, 8); !ok) return ok;
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return std::unexpected(ill_formed("no WAVE tag found"));
  // Ends at the data chunk or at an error; running out of chunks fails in read_exact() with
  // kShortFile. Chunks after the data are not looked at.
  for (;;) {
    unsigned char chunk[8];
    if (auto ok = read_exact(file_.get(), chunk, 8); !ok) return ok;
    // Chunks are padded to an even size that this field leaves out: 5 declared bytes occupy 6. The
    // padded length is summed in 64 bits, as 0xFFFFFFFF + 1 would wrap to 0.
    const std::uint32_t length = u32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (auto ok = read_fmt(length); !ok) return ok;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_fmt_) return std::unexpected(ill_formed("missing fmt chunk"));
      return check_data(length);
    } else if (auto ok = skip(file_.get(), std::uint64_t{length} + (length & 1)); !ok) {
      return ok;
    }
  }
}

Result<void> WavReader::read_fmt(std::uint32_t length) {
  if (length < 16) return std::unexpected(ill_formed("invalid fmt chunk size"));
  unsigned char fmt[40];
  // At most the 40 bytes of the extensible form are kept; the rest and the pad byte are skipped. A
  // length of 18 fills only fmt[0..17], so bytes from 16 on may be used only after length has been
  // checked.
  const std::uint32_t wanted = std::min<std::uint32_t>(length, sizeof fmt);
  if (auto ok = read_exact(file_.get(), fmt, wanted); !ok) return ok;
  if (auto ok = skip(file_.get(), std::uint64_t{length} - wanted + (length & 1)); !ok) return ok;

  std::uint16_t format = u16(fmt);
  spec_.channels = u16(fmt + 2);
  spec_.sample_rate = u32(fmt + 4);
  const std::uint16_t block_align = u16(fmt + 12);
  const std::uint16_t container_bits = u16(fmt + 14);
  spec_.bits_per_sample = container_bits;
  // The extensible form has the valid bits at 18 and a GUID at 24 whose first two bytes are the
  // real format code. It replaces `format`, so the tests below serve both forms.
  if (format == kFormatExtensible) {
    if (length < 40 || u16(fmt + 16) < 22) return std::unexpected(ill_formed("invalid extensible fmt chunk"));
    spec_.bits_per_sample = u16(fmt + 18);
    if (std::memcmp(fmt + 26, kGuidTail.data(), kGuidTail.size()) != 0) return std::unexpected(Error(kUnsupported));
    format = u16(fmt + 24);
    if (spec_.bits_per_sample > container_bits) {
      return std::unexpected(ill_formed("valid bits exceed bits per sample"));
    }
  }
  if (format == kFormatPcm) {
    spec_.sample_format = WavSampleFormat::Int;
    // Non-zero bits guarantee at least one byte per sample, by which check_data() divides;
    // read_int() assembles each sample in one 32-bit word, hence the upper limit.
    if (spec_.bits_per_sample == 0 || container_bits > 32) return std::unexpected(Error(kUnsupported));
  } else if (format == kFormatFloat) {
    spec_.sample_format = WavSampleFormat::Float;
    if (container_bits != 32 || spec_.bits_per_sample != 32) return std::unexpected(Error(kUnsupported));
  } else {
    return std::unexpected(Error(kUnsupported));
  }
  // Rounded up to whole bytes: 12 bits take 2, 24 take 3.
  spec_.bytes_per_sample = static_cast<std::uint16_t>((container_bits + 7) / 8);
  // With no channels there is no frame to check against; the caller refuses
  // such a file itself.
  if (spec_.channels != 0 && block_align != std::uint32_t{spec_.channels} * spec_.bytes_per_sample) {
    return std::unexpected(ill_formed("invalid block align"));
  }
  have_fmt_ = true;
  return {};
}

Result<void> WavReader::check_data(std::uint32_t length) {
  const std::uint32_t frame_bytes = std::uint32_t{spec_.channels} * spec_.bytes_per_sample;
  if (frame_bytes != 0 && length % frame_bytes != 0) return std::unexpected(ill_formed("invalid data chunk length"));
  sample_count_ = length / spec_.bytes_per_sample;
  samples_left_ = sample_count_;
  data_start_ = ftello(file_.get());
  if (data_start_ < 0) return std::unexpected(Error::from_errno(errno));
  // With 1000 declared 2-byte samples but only 1500 bytes left in the file, this gives 750.
  samples_in_file_ = std::min(sample_count_, bytes_after_position(file_.get()) / spec_.bytes_per_sample);
  return {};
}

Result<std::size_t> WavReader::read_raw(std::size_t wanted) {
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, samples_left_));
  if (count == 0) return 0;
  bytes_.resize(count * spec_.bytes_per_sample);
  if (auto ok = read_exact(file_.get(), bytes_.data(), bytes_.size()); !ok) return std::unexpected(ok.error());
  // Counted down only after a full read; a failed one leaves the count as it was, though the file
  // position may have moved.
  samples_left_ -= count;
  return count;
}

Result<void> WavReader::seek(std::uint64_t sample) {
  // sample_count_ itself is allowed: the next read then returns 0.
  if (sample > sample_count_) return std::unexpected(Error(kShortFile));
  const auto offset = data_start_ + static_cast<std::int64_t>(sample * spec_.bytes_per_sample);
  if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return std::unexpected(Error::from_errno(errno));
  samples_left_ = sample_count_ - sample;
  return {};
}

Result<std::size_t> WavReader::read_int(std::span<std::int32_t> out) {
  if (spec_.sample_format != WavSampleFormat::Int) return std::unexpected(Error(kUnsupported));
  auto count = read_raw(out.size());
  if (!count) return count;
  const unsigned width = spec_.bytes_per_sample;
  // The sample's bytes go to the top of a 32-bit word; an arithmetic shift
  // then sign-extends and drops the unused low bits of the container.
  const unsigned shift = 32 - spec_.bits_per_sample;
  const bool offset_binary = width == 1;  // 8-bit WAV data is unsigned
  const unsigned char* p = bytes_.data();
  if (width == 2 && shift == 16) {
    // The commonest files: whole 16-bit samples, with the same values as the
    // general path, without its loop over each sample's bytes.
    for (std::size_t i = 0; i < *count; ++i, p += 2) {
      out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
    }
    return count;
  }
  // With 24 bits in 3 bytes, the bytes go to bits 8..31 and the shift by 8 turns FF FF FF into -1.
  // With 12 valid bits in 2 bytes, F0 7F becomes 0x7FF00000 and the shift by 20 gives 2047.
  for (std::size_t i = 0; i < *count; ++i, p += width) {
    std::uint32_t word = 0;
    for (unsigned b = 0; b < width; ++b) word |= std::uint32_t{p[b]} << (8 * (4 - width + b));
    // Flipping the top bit moves the midpoint 0x80 to 0: byte 0x00 gives -128 and 0xFF gives 127.
    if (offset_binary) word ^= 0x80000000u;
    out[i] = static_cast<std::int32_t>(word) >> shift;
  }
  return count;
}

Result<std::size_t> WavReader::read_float(std::span<float> out) {
  if (spec_.sample_format != WavSampleFormat::Float) return std::unexpected(Error(kUnsupported));
  auto count = read_raw(out.size());
  if (!count) return count;
  // The stride of 4 holds because read_fmt() accepts floats only in 32-bit containers.
  for (std::size_t i = 0; i < *count; ++i) out[i] = std::bit_cast<float>(u32(bytes_.data() + 4 * i));
  return count;
}

}  // namespace veltrum
