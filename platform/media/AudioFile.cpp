/*
 * Matches the requested encoding with the path's extension, creates the backend for that pair and
 * hands it the samples in whichever layout the caller has. The backend pointer doubles as the open
 * flag: close() empties it, after which write() and flush() throw and a further close() does
 * nothing.
 */
#include "AudioFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "AudioFileBackends.h"
#include "MediaError.h"

namespace pelorin::media {

namespace {

std::string lowerExtension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // plain char can give for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

AudioFile::AudioFile(const std::filesystem::path& path, const AudioFileSettings& settings)
    : path_(path), settings_(settings) {
  // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
  if (!(settings.sampleRate >= 8000 && settings.sampleRate <= 384000) || settings.numberOfChannels < 1 ||
      settings.numberOfChannels > 8)
    throw MediaError("Audio file settings not supported: rate " + std::to_string(settings.sampleRate) +
                     ", channels " + std::to_string(settings.numberOfChannels));
  processingFormat_ = {SampleFormat::float32, settings.sampleRate, settings.numberOfChannels, false};
  const std::string ext = lowerExtension(path);
  const bool pcm = settings.formatID == kAudioFormatLinearPCM;
  const bool aac = settings.formatID == kAudioFormatMPEG4AAC;
  if (pcm && ext == ".wav")
    backend_ = makePcmFileBackend(path, settings, false);
  else if (pcm && (ext == ".aif" || ext == ".aiff" || ext == ".aifc"))
    backend_ = makePcmFileBackend(path, settings, true);
  else if (aac && (ext == ".m4a" || ext == ".mp4"))
    backend_ = makeAacFileBackend(path, settings);
  else
    throw MediaError("Audio file format " + fourccToString(settings.formatID) + " cannot be written to a '" + ext +
                     "' file");
}

AudioFile::~AudioFile() {
  try {
    close();
  } catch (const MediaError&) {
    // Nobody is left to tell; the file stays as far as it got.
  }
}

void AudioFile::write(const PCMBuffer& buffer) {
  if (!backend_) throw MediaError("Audio file is closed");
  const AudioFormat& f = buffer.format();
  // Rates are compared exactly and nothing is resampled here, so callers must convert beforehand.
  if (f.commonFormat != SampleFormat::float32 || f.channelCount != settings_.numberOfChannels ||
      f.sampleRate != settings_.sampleRate)
    throw MediaError("Audio buffer format does not match the file's processing format");
  const std::int64_t frames = buffer.frameLength();
  if (frames == 0) return;
  if (f.interleaved) {
    backend_->writeInterleaved(buffer.floatChannel(0), frames);
  } else {
    std::vector<const float*> planes(f.channelCount);
    for (int c = 0; c < f.channelCount; ++c) planes[c] = buffer.floatChannel(c);
    backend_->writePlanar(planes.data(), frames);
  }
  // Counted only once the backend has returned; a write that throws leaves the length unchanged.
  length_ += frames;
}

void AudioFile::flush() {
  if (!backend_) throw MediaError("Audio file is closed");
  backend_->flush();
}

void AudioFile::close() {
  if (!backend_) return;
  // Ownership moves out first, so the file counts as closed even if the backend's close() throws,
  // and the destructor does not try again.
  std::unique_ptr<Backend> backend = std::move(backend_);
  backend->close();
}

}  // namespace pelorin::media
