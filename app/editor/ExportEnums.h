#pragma once
// The small enumerations an export is described by, each with the text (or
// number) the editor's pickers show and a lookup from that raw value. A raw
// value outside the table gives no value.
#include <QObject>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

namespace pelorin::editor {
Q_NAMESPACE

enum class BackgroundType { gradient, solidColor, image, hidden };
Q_ENUM_NS(BackgroundType)
enum class ExportResolution { native, p1080, p720 };
Q_ENUM_NS(ExportResolution)
enum class VideoCodec { h264, h265 };
Q_ENUM_NS(VideoCodec)
enum class VideoFramerate { fps30 = 30, fps60 = 60 };
Q_ENUM_NS(VideoFramerate)

inline constexpr std::array kAllBackgroundTypes{BackgroundType::gradient, BackgroundType::solidColor,
                                                BackgroundType::image, BackgroundType::hidden};
inline constexpr std::array kAllResolutions{ExportResolution::native, ExportResolution::p1080,
                                            ExportResolution::p720};
inline constexpr std::array kAllCodecs{VideoCodec::h264, VideoCodec::h265};
inline constexpr std::array kAllFramerates{VideoFramerate::fps30, VideoFramerate::fps60};

QString rawValue(BackgroundType type);
QString rawValue(ExportResolution resolution);
QString rawValue(VideoCodec codec);
int rawValue(VideoFramerate framerate);

std::optional<BackgroundType> backgroundTypeFromRaw(const QString& raw);
std::optional<ExportResolution> resolutionFromRaw(const QString& raw);
std::optional<VideoCodec> codecFromRaw(const QString& raw);
std::optional<VideoFramerate> framerateFromRaw(int raw);

// The output frame size for a source frame. `native` keeps the size as it is;
// the fixed resolutions fix the width (also for portrait sources) and scale
// the height by the source's ratio, truncated, odd heights kept. A source the
// ratio cannot be taken of (a side of 0 or less) or whose scaled height does
// not fit an int gives no size.
std::optional<QSize> outputSize(ExportResolution resolution, int width, int height);

}  // namespace pelorin::editor
