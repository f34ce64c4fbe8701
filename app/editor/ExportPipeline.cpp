#include "ExportPipeline.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <thread>

#include "AssetReader.h"
#include "CursorFollower.h"
#include "ExportFailure.h"
#include "FrameGeometry.h"
#include "MediaDefaults.h"
#include "MediaReadback.h"

namespace pelorin::editor {

namespace fs = std::filesystem;
using media::AssetReader;
using media::AssetReaderOutput;
using media::AssetWriter;
using media::AssetWriterInput;
using media::MediaTime;

namespace {

constexpr int kAudioRate = 48000;
// Each encoder thread holds frames of its own (about two canvases' worth of
// memory); composing one frame at a time on one thread is slower than four
// of them encode, so more would only hold more frames.
constexpr int kEncoderThreads = 4;

struct Source {
  std::unique_ptr<AssetReader> reader;
  std::shared_ptr<AssetReaderOutput> output;
  MediaTime clipStart;
  MediaTime offset;
  MediaTime end;  // where the clip ends on the output timeline
  QString url;
  int rotation = 0;
};

fs::path localPath(const VideoClip& clip) { return clip.url.toLocalFile().toStdString(); }

// The size to decode a video track at: its own, or smaller when its picture
// is drawn smaller than that (fitted in the output, enlarged by the zoom).
QSize decodeSize(const media::AssetTrack& track, const ExportPlan& plan, double zoom) {
  return reducedDecodeSize(QSize(track.naturalWidth, track.naturalHeight), track.rotationDegrees,
                           QSizeF(plan.output) * std::max(zoom, 1.0));
}

// Readers for every clip of positive length that has a track of `type`, in
// timeline order, each starting where the clip starts on the output timeline.
// Video offsets advance only over clips that give video; audio offsets over
// every clip of positive length, so sound stays under its picture.
std::vector<Source> openSources(const std::vector<VideoClip>& clips, media::MediaType type, const ExportPlan& plan,
                                double zoom) {
  std::vector<Source> sources;
  MediaTime offset = MediaTime::zero();
  for (const VideoClip& clip : clips) {
    const MediaTime length = clip.trimEnd - clip.trimStart;
    if (!(length.seconds() > 0)) continue;
    const MediaTime start = offset;
    if (type == media::MediaType::audio) {
      offset = offset + length;
      if (!clip.hasAudio) continue;
    }
    try {
      auto reader = std::make_unique<AssetReader>(localPath(clip));
      const auto tracks = reader->tracks(type);
      if (tracks.empty()) continue;
      reader->timeRange = {clip.trimStart, length};
      std::shared_ptr<AssetReaderOutput> output;
      if (type == media::MediaType::video) {
        const QSize size = decodeSize(tracks.front(), plan, zoom);
        output = reader->addVideoOutput(tracks.front().trackID, std::max(size.width(), 0), std::max(size.height(), 0));
      } else {
        output = reader->addAudioOutput(tracks.front().trackID, kAudioRate);
      }
      reader->startReading();
      sources.push_back({std::move(reader), std::move(output), clip.trimStart, start, start + length,
                         clip.url.toString(), tracks.front().rotationDegrees});
    } catch (const media::MediaError& error) {
      throw ExportStageError(ExportStage::readClip, errorNumberOf(error.code()), error.what(), clip.url.fileName());
    }
    if (type == media::MediaType::video) offset = offset + length;
  }
  return sources;
}

// The clips as their files play: a file that stops before the end its
// index promised (cut short by a full disk, a copy that broke off) ends its
// clip where its pictures end, so the clip is simply shorter in the movie
// rather than padded with its last picture, and the clips after it, sound
// and picture alike, move up. A file that cannot be read at all keeps its
// length; opening its reader then reports it.
std::vector<VideoClip> asTheyPlay(const std::vector<VideoClip>& clips) {
  std::map<QString, std::optional<MediaTime>> playable;  // by file, each read once
  std::vector<VideoClip> played = clips;
  for (VideoClip& clip : played) {
    const QString key = clip.url.toLocalFile();
    if (!playable.count(key)) playable[key] = media::playableLength(localPath(clip));
    const std::optional<MediaTime>& end = playable[key];
    // A whole file's last frame may lack a length of its own: within a
    // tenth of a second of the promise the clip keeps its length.
    if (end && *end + MediaTime{1, 10} < clip.trimEnd) clip.trimEnd = std::max(*end, clip.trimStart);
  }
  return played;
}

std::map<QString, recording::CursorTrack> loadCursorTracks(const std::vector<Source>& video) {
  std::map<QString, recording::CursorTrack> tracks;
  for (const Source& source : video) {
    if (tracks.count(source.url)) continue;
    auto track = recording::CursorTrack::read(recording::cursorSidecarPath(QUrl(source.url).toLocalFile().toStdString()));
    if (track && !track->samples.empty()) tracks.emplace(source.url, std::move(*track));
  }
  return tracks;
}

bool writing(const AssetWriter& writer) { return writer.status() == AssetWriter::Status::writing; }

// The decoded picture as an image, turned upright when its track is rotated.
QImage uprightPicture(const media::PixelBuffer& frame, int rotation) {
  QImage picture(frame.baseAddress(), frame.width(), frame.height(), static_cast<qsizetype>(frame.bytesPerRow()),
                 QImage::Format_ARGB32_Premultiplied);
  if (rotation % 360 == 0) return picture;
  return picture.transformed(QTransform().rotate(rotation));
}

long pumpVideo(const ExportInput& input, AssetWriter& writer, AssetWriterInput& video, std::vector<Source>& sources,
               CursorFollower& follower, const std::function<void(double)>& progress) {
  FrameComposer composer;
  const FrameLayout layout{input.plan.canvas, input.plan.output};
  const std::atomic<bool>& cancelled = *input.cancelled;
  long count = 0;
  for (Source& source : sources) {
    while (!cancelled && writing(writer) && source.reader->status() == AssetReader::Status::reading) {
      auto sample = source.output->copyNextSampleBuffer();
      if (!sample) break;
      if (sample->pixelBuffer) {
        const double seconds = sample->presentationTime.seconds();
        FrameLook look;
        look.cornerRadius = input.look->cornerRadius.load();
        look.shadowEnabled = input.look->shadowEnabled.load();
        look.zoom = follower.isZooming() ? follower.advance(source.url, seconds) : 1;
        look.focus = {follower.focus().x, follower.focus().y};
        media::PixelBufferRef buffer = video.pixelBufferPool().makeBuffer();
        QImage canvas(buffer->baseAddress(), buffer->width(), buffer->height(),
                      static_cast<qsizetype>(buffer->bytesPerRow()), QImage::Format_ARGB32_Premultiplied);
        if (input.background.isNull()) canvas.fill(Qt::black);
        const QImage picture = uprightPicture(*sample->pixelBuffer, source.rotation);
        if (composer.composeFrame(canvas, picture, layout, input.background, input.overlays, look)) {
          video.append(*buffer, sample->presentationTime - source.clipStart + source.offset);
        }
      }
      ++count;
      if (count % 10 == 0) progress(std::min(static_cast<double>(count) / input.plan.estimatedFrames, 1.0));
    }
  }
  video.markAsFinished();
  return count;
}

void appendSilence(AssetWriterInput& audio, std::int64_t frames, std::int64_t at) {
  const media::AudioFormat format{media::SampleFormat::int16, kAudioRate, 2, true};
  constexpr std::uint32_t kChunk = 4096;
  media::PCMBuffer silence(format, kChunk);
  std::fill_n(silence.int16Channel(0), kChunk * 2, std::int16_t{0});
  while (frames > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(frames, kChunk));
    silence.setFrameLength(n);
    audio.append(silence, MediaTime{at, kAudioRate});
    frames -= n;
    at += n;
  }
}

// The writer lays audio buffers end to end after the first, so stretches
// without sound (a silent clip, a gap before the first sound) are written as
// silence to keep every clip's sound under its picture.
void pumpAudio(AssetWriter& writer, AssetWriterInput& audio, std::vector<Source>& sources,
               const std::atomic<bool>& cancelled) {
  std::int64_t written = 0;
  for (Source& source : sources) {
    while (!cancelled && writing(writer) && source.reader->status() == AssetReader::Status::reading) {
      auto sample = source.output->copyNextSampleBuffer();
      if (!sample) break;
      if (!sample->audio) continue;
      const MediaTime at = (sample->presentationTime - source.clipStart + source.offset).convertScale(kAudioRate);
      if (!at.isValid()) continue;
      if (at.value > written) appendSilence(audio, at.value - written, written);
      written = std::max(written, at.value);
      if (audio.append(*sample->audio, at)) written += sample->audio->frameLength();
    }
  }
  audio.markAsFinished();
}

[[noreturn]] void throwWriterError(const AssetWriter& writer, ExportStage stage) {
  if (auto error = writer.error()) throw ExportStageError(stage, errorNumberOf(error->code()), error->what());
  throw ExportStageError(stage, 0, "the movie could not be written");
}

}  // namespace

long runExportPipeline(const ExportInput& input, const fs::path& path, const std::function<void(double)>& progress) {
  const ExportPlan& plan = input.plan;
  const std::atomic<bool>& cancelled = *input.cancelled;
  std::unique_ptr<AssetWriter> writer;
  try {
    writer = recording::makeAssetWriter(path, media::FileType::mpeg4);
  } catch (const media::MediaError& error) {
    throw ExportStageError(ExportStage::createFile, errorNumberOf(error.code()), error.what());
  }
  media::VideoSettings videoSettings;
  videoSettings.codec = input.codec == VideoCodec::h265 ? media::VideoCodec::hevc : media::VideoCodec::h264;
  videoSettings.width = plan.canvas.width();
  videoSettings.height = plan.canvas.height();
  videoSettings.averageBitRate = recording::videoBitrate(plan.canvas.width(), plan.canvas.height(), plan.framesPerSecond);
  videoSettings.expectedFrameRate = plan.framesPerSecond;
  videoSettings.encoderThreads = kEncoderThreads;
  auto video = AssetWriterInput::makeVideo(videoSettings);
  writer->add(video);
  std::shared_ptr<AssetWriterInput> audio;
  if (plan.hasSound) {
    audio = AssetWriterInput::makeAudio({kAudioRate, 2, 256000});
    writer->add(audio);
  }
  try {
    if (!writer->startWriting()) throwWriterError(*writer, ExportStage::encode);
    writer->startSession(MediaTime::zero());

    const double zoom = input.autoZoom ? plan.zoomFactor : 1;
    const std::vector<VideoClip> clips = asTheyPlay(input.clips);
    auto videoSources = openSources(clips, media::MediaType::video, plan, zoom);
    // The last frame lasts until the timeline's end.
    if (!videoSources.empty()) writer->endSession(videoSources.back().end);
    auto tracks = input.autoZoom ? loadCursorTracks(videoSources) : std::map<QString, recording::CursorTrack>{};
    CursorFollower follower(std::move(tracks), plan.zoomFactor, plan.smoothing);
    auto audioSources = audio ? openSources(clips, media::MediaType::audio, plan, 1) : std::vector<Source>{};

    // The pumps run side by side; the audio pump's failure is carried back
    // here, and it is always joined before this frame is left.
    std::exception_ptr audioFailure;
    std::jthread audioPump;
    if (audio) {
      audioPump = std::jthread([&] {
        try {
          pumpAudio(*writer, *audio, audioSources, cancelled);
        } catch (...) {
          audioFailure = std::current_exception();
        }
      });
    }
    long frames = 0;
    try {
      frames = pumpVideo(input, *writer, *video, videoSources, follower, progress);
    } catch (...) {
      writer->cancelWriting();  // stops the audio pump at its next sample
      throw;
    }
    if (audioPump.joinable()) audioPump.join();
    if (cancelled) throw ExportCancelled();
    if (audioFailure) std::rethrow_exception(audioFailure);

    if (!writing(*writer)) throwWriterError(*writer, ExportStage::write);
    writer->finishWritingAndWait();
    if (cancelled) throw ExportCancelled();
    if (writer->status() != AssetWriter::Status::completed) throwWriterError(*writer, ExportStage::write);
    return frames;
  } catch (...) {
    writer->cancelWriting();
    throw;
  }
}

}  // namespace pelorin::editor
