/*
 * Converts the export choices to raw values and back, and works out the output size. The lookups
 * run rawValue over the header's arrays, so a new enumerator needs both a rawValue case and an
 * array entry before it can be found again.
 */
#include "ExportEnums.h"

#include <cmath>
#include <limits>

namespace pelorin::editor {

QString rawValue(BackgroundType type) {
  switch (type) {
    case BackgroundType::gradient: return QStringLiteral("Gradiente");
    case BackgroundType::solidColor: return QStringLiteral("Color");
    case BackgroundType::image: return QStringLiteral("Imagen");
    case BackgroundType::hidden: return QStringLiteral("Oculto");
  }
  return {};
}

QString rawValue(ExportResolution resolution) {
  switch (resolution) {
    case ExportResolution::native: return QStringLiteral("Nativa");
    case ExportResolution::p1080: return QStringLiteral("1080p");
    case ExportResolution::p720: return QStringLiteral("720p");
  }
  return {};
}

QString rawValue(VideoCodec codec) {
  return codec == VideoCodec::h264 ? QStringLiteral("H.264") : QStringLiteral("H.265");
}

int rawValue(VideoFramerate framerate) { return static_cast<int>(framerate); }

namespace {
template <typename Enum, std::size_t N, typename Raw>
std::optional<Enum> fromRaw(const std::array<Enum, N>& all, const Raw& raw) {
  // The match is exact and case-sensitive: "1080P" finds nothing.
  for (Enum value : all) {
    if (rawValue(value) == raw) return value;
  }
  return std::nullopt;
}
}  // namespace

std::optional<BackgroundType> backgroundTypeFromRaw(const QString& raw) { return fromRaw(kAllBackgroundTypes, raw); }
std::optional<ExportResolution> resolutionFromRaw(const QString& raw) { return fromRaw(kAllResolutions, raw); }
std::optional<VideoCodec> codecFromRaw(const QString& raw) { return fromRaw(kAllCodecs, raw); }
std::optional<VideoFramerate> framerateFromRaw(int raw) { return fromRaw(kAllFramerates, raw); }

std::optional<QSize> outputSize(ExportResolution resolution, int width, int height) {
  if (resolution == ExportResolution::native) return QSize(width, height);
  if (width <= 0 || height <= 0) return std::nullopt;
  const double fixedWidth = resolution == ExportResolution::p1080 ? 1920.0 : 1280.0;
  const double ratio = static_cast<double>(height) / static_cast<double>(width);
  // A 1920x1080 source at p720 gives 0.5625 * 1280 = 720; a 1080x1920 one gives 2275.55, cut to
  // 2275.
  const double scaled = std::trunc(ratio * fixedWidth);
  // Tested while still a double, because casting a value that int cannot hold is undefined. A
  // 4000x1 source at p1080 scales to 0.48, truncates to 0 and so gives no size.
  if (!(scaled >= 1.0) || scaled > std::numeric_limits<int>::max()) return std::nullopt;
  return QSize(static_cast<int>(fixedWidth), static_cast<int>(scaled));
}

}  // namespace pelorin::editor
