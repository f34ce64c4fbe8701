// The editor's styled export (gradient background, padding, shadow, rounded
// corners, zoom following a recorded cursor) of a 1080p30 source, against the
// same look approximated by an ffmpeg filter graph (gradient, moving crop for
// the zoom, overlay at the padding, the same encoder, preset and bit rate) in
// the same run. Both report "of_duration": the export's wall time as a
// fraction of the timeline's duration (below 1 is faster than real time).
//
// Both report their memory too: "peak_MiB", for the filter graph the peak
// resident memory of the ffmpeg process, for the styled export the rise of
// this process's peak resident memory during one export, and "peak_frames",
// that in canvas-sized frame buffers. Most of it is the encoder's: the frames
// its threads and its lookahead hold. "growth_MiB": what the resident memory
// grew by from the first export's end to the last's over repeated exports.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

#include "AssetReader.h"
#include "AssetWriter.h"
#include "ClipLoader.h"
#include "CursorTrack.h"
#include "FrameGeometry.h"
#include "MediaDefaults.h"
#include "VideoCompositor.h"
#include "support/QtBenchmarkMain.h"

using namespace pelorin;
namespace fs = std::filesystem;

namespace {
int sourceSeconds() {
  const char* value = std::getenv("PELORIN_BENCH_SECONDS");
  return value ? std::max(1, std::atoi(value)) : 60;
}

struct Source {
  QTemporaryDir dir;
  fs::path movie;
  Source() {
    movie = fs::path(dir.path().toStdString()) / "source.mp4";
    const int frames = sourceSeconds() * 30;
    media::AssetWriter writer(movie, media::FileType::mpeg4);
    auto video = media::AssetWriterInput::makeVideo({media::VideoCodec::h264, 1920, 1080, 8'000'000, 30});
    writer.add(video);
    writer.startWriting();
    writer.startSession(media::MediaTime::zero());
    media::PixelBuffer frame(1920, 1080);
    for (int i = 0; i < frames; ++i) {
      QImage image(frame.baseAddress(), 1920, 1080, static_cast<qsizetype>(frame.bytesPerRow()),
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(30, 30, 40));
      QPainter(&image).fillRect((i * 13) % 1600, (i * 7) % 900, 320, 180, Qt::yellow);
      video->append(frame, media::MediaTime{i, 30});
    }
    writer.endSession(media::MediaTime{frames, 30});
    writer.finishWritingAndWait();
    recording::CursorTrack track;
    for (int i = 0; i <= sourceSeconds() * 60; ++i) track.samples.push_back({i / 60.0, (i % 100) / 100.0, 0.4});
    track.write(recording::cursorSidecarPath(movie));
  }
};

Source& source() {
  static Source instance;
  return instance;
}

// A field of /proc/self/status in kiB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return 0;
}

// Starts the peak resident memory again from the current one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Waits for a finished export's worker to end: the result comes before the
// worker hands its memory back. There is nothing left to cancel.
void waitForWorkers() { editor::cancelAllExports(std::chrono::seconds(60)); }

editor::ExportSettings& styledSettings() {
  static editor::ExportSettings settings;
  settings.setFramerate(editor::VideoFramerate::fps30);
  settings.setAutoZoomEnabled(true);
  return settings;
}

void BM_FfmpegFilterGraph(benchmark::State& state) {
  editor::ExportSettings& settings = styledSettings();
  const QSize canvas = editor::canvasSize(QSize(1920, 1080), settings.padding());
  const int inset = (canvas.width() - 1920) / 2;
  const fs::path out = fs::path(source().dir.path().toStdString()) / "graph.mp4";
  const std::string size = std::to_string(canvas.width()) + "x" + std::to_string(canvas.height());
  const std::string command =
      "ffmpeg -nostdin -v error -y -i '" + source().movie.string() + "' -f lavfi -i 'gradients=s=" + size +
      ":c0=0x2b1055:c1=0x7597de:n=2:speed=0.00001:r=30:d=" + std::to_string(sourceSeconds()) +
      "' -filter_complex '[0:v]crop=w=iw/2:h=ih/2:x=(iw/2)*mod(t\\,10)/10:y=ih/4,scale=1920:1080[v];"
      "[1:v][v]overlay=" + std::to_string(inset) + ":" + std::to_string(inset) +
      ":shortest=1,format=yuv420p[out]' -map '[out]' -c:v libx264 -preset veryfast -profile:v high -b:v " +
      std::to_string(recording::videoBitrate(canvas.width(), canvas.height(), 30)) + " '" + out.string() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.counters["of_duration"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * sourceSeconds(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The largest child waited for: ffmpeg (the shell that ran it is small).
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const double frameKiB = canvas.width() * canvas.height() * 4 / 1024.0;
  state.counters["peak_MiB"] = children.ru_maxrss / 1024.0;
  state.counters["peak_frames"] = children.ru_maxrss / frameKiB;
}

void BM_StyledExport(benchmark::State& state) {
  const auto clip = editor::loadClipNow(QUrl::fromLocalFile(QString::fromStdString(source().movie.string())));
  if (!clip) {
    state.SkipWithError("the source did not load");
    return;
  }
  editor::ExportSettings& settings = styledSettings();
  const QSize canvas = editor::canvasSize(QSize(1920, 1080), settings.padding());
  const QString out = source().dir.filePath("styled.mp4");
  editor::VideoCompositor compositor;
  double peakKiB = 0;
  for (auto _ : state) {
    const long before = statusKiB("VmRSS");
    resetPeak();
    auto future = compositor.exportTimeline({*clip}, {}, out, &settings);
    future.waitForFinished();
    waitForWorkers();
    peakKiB = std::max(peakKiB, static_cast<double>(statusKiB("VmHWM") - before));
  }
  state.counters["of_duration"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * sourceSeconds(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  const double frameKiB = canvas.width() * canvas.height() * 4 / 1024.0;
  state.counters["peak_MiB"] = peakKiB / 1024;
  state.counters["peak_frames"] = peakKiB / frameKiB;
  state.counters["frame_MiB"] = frameKiB / 1024;
}

// Four exports of the source's first ten seconds one after the other:
// resident memory after each.
void BM_RepeatedExports(benchmark::State& state) {
  auto clip = editor::loadClipNow(QUrl::fromLocalFile(QString::fromStdString(source().movie.string())));
  if (!clip) {
    state.SkipWithError("the source did not load");
    return;
  }
  clip->trimEnd = std::min(clip->trimEnd, media::MediaTime{10, 1});
  editor::ExportSettings& settings = styledSettings();
  const QString out = source().dir.filePath("repeated.mp4");
  editor::VideoCompositor compositor;
  std::vector<long> after;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      compositor.exportTimeline({*clip}, {}, out, &settings).waitForFinished();
      waitForWorkers();
      after.push_back(statusKiB("VmRSS"));
    }
  }
  state.counters["first_MiB"] = after.front() / 1024.0;
  state.counters["growth_MiB"] = (after.back() - after.front()) / 1024.0;
}

BENCHMARK(BM_FfmpegFilterGraph)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StyledExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_RepeatedExports)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}  // namespace

int main(int argc, char** argv) { return pelorin::bench::runBenchmarksInQtApplication(argc, argv); }
