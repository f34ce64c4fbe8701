// The editor's styled export (gradient background, padding, shadow, rounded
// corners, zoom following a recorded cursor) of a 1080p30 source, against a
// plain decode and re-encode of the same source in the same run. Both report
// how many times faster than real time they run ("x_realtime").
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdlib>

#include "AssetReader.h"
#include "AssetWriter.h"
#include "ClipLoader.h"
#include "CursorTrack.h"
#include "VideoCompositor.h"

using namespace pelorin;
namespace fs = std::filesystem;

namespace {
int sourceSeconds() {
  const char* value = std::getenv("PELORIN_BENCH_SECONDS");
  return value ? std::max(1, std::atoi(value)) : 10;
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
    for (int i = 0; i < frames; ++i) {
      media::PixelBuffer frame(1920, 1080);
      QImage image(frame.baseAddress(), 1920, 1080, static_cast<qsizetype>(frame.bytesPerRow()),
                   QImage::Format_ARGB32_Premultiplied);
      image.fill(QColor(30, 30, 40));
      QPainter(&image).fillRect((i * 13) % 1600, (i * 7) % 900, 320, 180, Qt::yellow);
      video->append(frame, media::MediaTime{i, 30});
    }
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

void BM_PlainReencode(benchmark::State& state) {
  const fs::path out = fs::path(source().dir.path().toStdString()) / "plain.mp4";
  for (auto _ : state) {
    media::AssetReader reader(source().movie);
    auto output = reader.addVideoOutput(reader.tracks(media::MediaType::video).at(0).trackID);
    reader.startReading();
    media::AssetWriter writer(out, media::FileType::mpeg4);
    auto video = media::AssetWriterInput::makeVideo({media::VideoCodec::h264, 1920, 1080, 8'000'000, 30});
    writer.add(video);
    writer.startWriting();
    writer.startSession(media::MediaTime::zero());
    while (auto sample = output->copyNextSampleBuffer()) {
      if (sample->pixelBuffer) video->append(*sample->pixelBuffer, sample->presentationTime);
    }
    writer.finishWritingAndWait();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(sourceSeconds() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StyledExport(benchmark::State& state) {
  const auto clip = editor::loadClipNow(QUrl::fromLocalFile(QString::fromStdString(source().movie.string())));
  if (!clip) {
    state.SkipWithError("the source did not load");
    return;
  }
  const QString out = source().dir.filePath("styled.mp4");
  editor::ExportSettings settings;
  settings.setFramerate(editor::VideoFramerate::fps30);
  settings.setAutoZoomEnabled(true);
  editor::VideoCompositor compositor;
  for (auto _ : state) {
    auto future = compositor.exportTimeline({*clip}, {}, out, &settings);
    future.waitForFinished();
  }
  state.counters["x_realtime"] =
      benchmark::Counter(sourceSeconds() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PlainReencode)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StyledExport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
