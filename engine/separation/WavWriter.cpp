/*
 * Writes 32-bit float WAV files that, for ordinary paths, appear there only once complete.
 * create() opens a temporary file beside the path, or the path itself when it names a device;
 * create_in() puts the temporary in another folder and leaves looking at the path to finalize().
 * Both go through start(), which writes the header with its two sizes still zero. write() appends
 * samples and counts their bytes; finalize() fills in the sizes, closes the file and moves it into
 * place. A writer destroyed before that removes its temporary.
 */
#include "WavWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

namespace veltrum {
namespace {

constexpr std::uint32_t kMaxChannels = 0xFFFF / 4;  // block align = channels x 4 in 16 bits
constexpr std::uint32_t kSpeakerBits = 18;          // speaker positions a mask can name
constexpr unsigned char kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Stores the low 16 bits and drops the rest, which put32() relies on: 0x12345678 becomes 78 56 34
// 12.
void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

Error system_error() { return Error::from_errno(errno != 0 ? errno : EIO); }

// Leaves the position just after the field, so it may run only once the last sample is written.
Result<void> put_size_at(std::FILE* file, long offset, std::uint32_t size) {
  unsigned char field[4];
  put32(field, size);
  if (std::fseek(file, offset, SEEK_SET) != 0 || std::fwrite(field, 1, 4, file) != 4) {
    return std::unexpected(system_error());
  }
  return {};
}

// Opens a new file beside `path` (exclusive creation: an existing name,
// symbolic links included, is never opened) and returns it with its path.
Result<std::pair<int, std::filesystem::path>> create_temporary(const std::filesystem::path& path) {
  // The process id, the counter and a random number keep names apart between processes, within
  // one, and from files left behind: drums.wav may become .drums.wav.4321.0.57.part.
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path temporary = path;
    temporary.replace_filename("." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                               std::to_string(counter.fetch_add(1)) + "." + std::to_string(random() % 1000000) +
                               ".part");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, std::move(temporary)};
    if (errno != EEXIST) return std::unexpected(system_error());
  }
  return std::unexpected(Error::from_errno(EEXIST));
}

// Where the samples go first: a temporary file, or the path itself when it
// names something that is neither a regular file nor a link (a device).
Result<std::pair<int, std::filesystem::path>> open_output(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return std::unexpected(Error::from_errno(EISDIR));
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return std::unexpected(system_error());
      // The empty path tells start(), finalize() and the destructor that there is nothing to
      // rename or remove.
      return std::pair{fd, std::filesystem::path()};
    }
  }
  return create_temporary(path);
}

// Replaces a link itself, not what it points to, and needs both paths on one file system.
Result<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(system_error());
  return {};
}

// Copies the finished file into what the path names (a device or a FIFO).
Result<void> copy_into(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return std::unexpected(system_error());
  const int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) {
    const Error failure = system_error();
    ::close(in);
    return std::unexpected(failure);
  }
  std::vector<char> buffer(1 << 16);
  Result<void> result;
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got <= 0) {
      if (got < 0) result = std::unexpected(system_error());
      break;
    }
    for (ssize_t done = 0; done < got && result;) {
      const ssize_t put = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) result = std::unexpected(system_error());
      done += put;
    }
    if (!result) break;
  }
  ::close(in);
  // A late write error can surface in close(); an earlier error is kept. The source is removed
  // here only on success, otherwise finalize() removes it.
  if (::close(out) != 0 && result) result = std::unexpected(system_error());
  if (result) ::unlink(from.c_str());
  return result;
}

// Puts a finished temporary file at a path only looked at now, as
// open_output() would have at the start: renamed over a file or a link (a
// folder refuses it), copied into a device or a FIFO.
Result<void> place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) &&
      !S_ISLNK(info.st_mode)) {
    return copy_into(temporary, path);
  }
  return rename_over(temporary, path);
}

}  // namespace

// An open file_ means that finalize() never got as far as closing it; past that point finalize()
// deals with the temporary itself. An empty temporary_ marks output written straight to the path,
// which must not be unlinked.
WavWriter::~WavWriter() {
  if (file_ && !temporary_.empty()) {
    file_.reset();
    ::unlink(temporary_.c_str());
  }
}

Result<void> WavWriter::check_fits(std::size_t channels, std::uint32_t sample_rate, std::uint64_t frames) {
  if (channels > kMaxChannels) {
    return std::unexpected(Error(std::to_string(channels) + " channels do not fit in a WAV header (at most " +
                                 std::to_string(kMaxChannels) + ")"));
  }
  // At 768000 Hz, 1398 channels give 4294656000 bytes a second and still fit; 1399 do not.
  if (std::uint64_t{sample_rate} * channels * 4 > 0xFFFFFFFFull) {
    return std::unexpected(Error("a byte rate of " + std::to_string(sample_rate) + " Hz x " +
                                 std::to_string(channels) + " channels does not fit in a WAV header"));
  }
  // Divides rather than multiplies, so a huge frame count cannot overflow; 0 channels hold no data
  // and are let through.
  if (channels != 0 && frames > kMaxDataBytes / (channels * 4)) {
    return std::unexpected(Error(std::to_string(frames) + " frames of " + std::to_string(channels) +
                                 " channels exceed the 4 GiB a WAV file can hold"));
  }
  return {};
}

Result<WavWriter> WavWriter::create(const std::filesystem::path& path, std::uint16_t channels,
                                    std::uint32_t sample_rate) {
  // The length is not known yet, so 0 frames are checked here and write() guards the size.
  if (auto fits = check_fits(channels, sample_rate, 0); !fits) return std::unexpected(fits.error());
  auto output = open_output(path);
  if (!output) return std::unexpected(std::move(output).error());
  return start(path, std::move(*output), channels, sample_rate);
}

Result<WavWriter> WavWriter::create_in(const std::filesystem::path& folder, const std::filesystem::path& path,
                                       std::uint16_t channels, std::uint32_t sample_rate) {
  if (auto fits = check_fits(channels, sample_rate, 0); !fits) return std::unexpected(fits.error());
  auto output = create_temporary(folder / path.filename());
  if (!output) return std::unexpected(std::move(output).error());
  auto writer = start(path, std::move(*output), channels, sample_rate);
  // Nothing has looked at `path` yet, so finalize() must use place() rather than a bare rename.
  if (writer) writer->placed_at_finish_ = true;
  return writer;
}

Result<WavWriter> WavWriter::start(const std::filesystem::path& path, std::pair<int, std::filesystem::path> output,
                                   std::uint16_t channels, std::uint32_t sample_rate) {
  auto [fd, temporary] = std::move(output);
  std::FILE* raw = fdopen(fd, "wb");
  if (raw == nullptr) {
    const Error failure = system_error();
    ::close(fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    return std::unexpected(failure);
  }
  // From here the writer owns the stream and the temporary, so the early return below leaves
  // neither behind.
  WavWriter writer(File(raw, &std::fclose), path, std::move(temporary));

  // The fmt chunk's 40 bytes lie at 20..59 in the extensible form, and the data chunk's header
  // follows at 60. The size fields at 4 and 64 stay zero until finalize().
  unsigned char h[kHeaderBytes] = {};
  std::memcpy(h, "RIFF", 4);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 40);
  put16(h + 20, 0xFFFE);
  put16(h + 22, channels);
  put32(h + 24, sample_rate);
  put32(h + 28, sample_rate * channels * 4u);
  put16(h + 32, channels * 4u);
  put16(h + 34, 32);
  put16(h + 36, 22);
  put16(h + 38, 32);
  // One bit per channel from the lowest: 2 channels give 0x3, 6 give 0x3F. Beyond 18 the mask
  // stays at 0x3FFFF and the further channels have no position.
  put32(h + 40, (1u << std::min<std::uint32_t>(channels, kSpeakerBits)) - 1);
  std::memcpy(h + 44, kFloatGuid, sizeof kFloatGuid);
  std::memcpy(h + 60, "data", 4);
  if (std::fwrite(h, 1, sizeof h, raw) != sizeof h) return std::unexpected(system_error());
  return writer;
}

Result<void> WavWriter::write(std::span<const float> samples) {
  if (!file_) return std::unexpected(Error("WAV file already finalized"));
  // Dividing the room left avoids an overflow of size * 4. The check also keeps data_bytes_ within
  // kMaxDataBytes, so the subtraction cannot wrap.
  if (samples.size() > (kMaxDataBytes - data_bytes_) / 4) {
    return std::unexpected(Error("WAV data would exceed the 4 GiB a WAV file can hold"));
  }
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(samples.data());
  if constexpr (std::endian::native != std::endian::little) {
    bytes_.resize(samples.size() * 4);
    for (std::size_t i = 0; i < samples.size(); ++i)
      put32(bytes_.data() + 4 * i, std::bit_cast<std::uint32_t>(samples[i]));
    bytes = bytes_.data();
  }
  // The file's samples are little-endian floats, as they are in memory here.
  if (std::fwrite(bytes, 1, samples.size() * 4, file_.get()) != samples.size() * 4) {
    return std::unexpected(system_error());
  }
  data_bytes_ += samples.size() * 4;
  return {};
}

Result<void> WavWriter::finalize() {
  if (!file_) return std::unexpected(Error("WAV file already finalized"));
  const auto data = static_cast<std::uint32_t>(data_bytes_);
  // The RIFF size covers the whole file except its first 8 bytes: 80 bytes of data give
  // kHeaderBytes + 72.
  if (auto ok = put_size_at(file_.get(), 4, data + (kHeaderBytes - 8)); !ok) return ok;
  if (auto ok = put_size_at(file_.get(), 64, data); !ok) return ok;
  if (std::fflush(file_.get()) != 0) return std::unexpected(system_error());
  // Released first because fclose() ends the stream even when it fails. The destructor then does
  // nothing, so the temporary is removed here; failures before this line leave it to the
  // destructor.
  if (std::fclose(file_.release()) != 0) {
    const Error failure = system_error();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    return std::unexpected(failure);
  }
  if (temporary_.empty()) return {};
  if (auto placed = placed_at_finish_ ? place(temporary_, path_) : rename_over(temporary_, path_); !placed) {
    ::unlink(temporary_.c_str());
    return placed;
  }
  return {};
}

}  // namespace veltrum
