#pragma once
// The look and format of one editor window's export. Lives in memory only:
// every editor window starts from these defaults. A write that leaves a field
// as it was notifies nothing.
//
// The export composes frames on its own queue while the sidebar may still edit
// the corner radius and the shadow switch; those two are kept in atomics so the
// frame composer can read them without a lock.
#include <QColor>
#include <QObject>
#include <QUrl>
#include <atomic>

#include "ExportEnums.h"
#include "GradientPreset.h"

namespace pelorin::editor {

class ExportSettings : public QObject {
  Q_OBJECT
  Q_PROPERTY(pelorin::editor::BackgroundType backgroundType READ backgroundType WRITE setBackgroundType NOTIFY backgroundTypeChanged)
  Q_PROPERTY(QString selectedGradientId READ selectedGradientId NOTIFY selectedGradientChanged)
  Q_PROPERTY(QColor solidColor READ solidColor WRITE setSolidColor NOTIFY solidColorChanged)
  Q_PROPERTY(QUrl backgroundImageURL READ backgroundImageURL WRITE setBackgroundImageURL NOTIFY backgroundImageURLChanged)
  Q_PROPERTY(double padding READ padding WRITE setPadding NOTIFY paddingChanged)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
  Q_PROPERTY(bool shadowEnabled READ shadowEnabled WRITE setShadowEnabled NOTIFY shadowEnabledChanged)
  Q_PROPERTY(pelorin::editor::ExportResolution resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
  Q_PROPERTY(pelorin::editor::VideoCodec codec READ codec WRITE setCodec NOTIFY codecChanged)
  Q_PROPERTY(pelorin::editor::VideoFramerate framerate READ framerate WRITE setFramerate NOTIFY framerateChanged)
  Q_PROPERTY(bool autoZoomEnabled READ autoZoomEnabled WRITE setAutoZoomEnabled NOTIFY autoZoomEnabledChanged)
  Q_PROPERTY(double autoZoomLevel READ autoZoomLevel WRITE setAutoZoomLevel NOTIFY autoZoomLevelChanged)

 public:
  explicit ExportSettings(QObject* parent = nullptr);

  BackgroundType backgroundType() const { return backgroundType_; }
  void setBackgroundType(BackgroundType type);
  const GradientPreset& selectedGradient() const { return selectedGradient_; }
  QString selectedGradientId() const { return selectedGradient_.id; }
  void setSelectedGradient(const GradientPreset& preset);
  QColor solidColor() const { return solidColor_; }
  void setSolidColor(const QColor& color);
  // An empty URL means no background image.
  QUrl backgroundImageURL() const { return backgroundImageURL_; }
  void setBackgroundImageURL(const QUrl& url);
  double padding() const { return padding_; }
  void setPadding(double padding);
  double cornerRadius() const { return cornerRadius_.load(std::memory_order_relaxed); }
  void setCornerRadius(double radius);
  bool shadowEnabled() const { return shadowEnabled_.load(std::memory_order_relaxed); }
  void setShadowEnabled(bool enabled);
  ExportResolution resolution() const { return resolution_; }
  void setResolution(ExportResolution resolution);
  VideoCodec codec() const { return codec_; }
  void setCodec(VideoCodec codec);
  VideoFramerate framerate() const { return framerate_; }
  void setFramerate(VideoFramerate framerate);
  bool autoZoomEnabled() const { return autoZoomEnabled_; }
  void setAutoZoomEnabled(bool enabled);
  double autoZoomLevel() const { return autoZoomLevel_; }
  void setAutoZoomLevel(double level);

 signals:
  void backgroundTypeChanged();
  void selectedGradientChanged();
  void solidColorChanged();
  void backgroundImageURLChanged();
  void paddingChanged();
  void cornerRadiusChanged();
  void shadowEnabledChanged();
  void resolutionChanged();
  void codecChanged();
  void framerateChanged();
  void autoZoomEnabledChanged();
  void autoZoomLevelChanged();

 private:
  BackgroundType backgroundType_ = BackgroundType::gradient;
  GradientPreset selectedGradient_;
  QColor solidColor_;
  QUrl backgroundImageURL_;
  double padding_ = 40;
  std::atomic<double> cornerRadius_{12};
  std::atomic<bool> shadowEnabled_{true};
  ExportResolution resolution_ = ExportResolution::native;
  VideoCodec codec_ = VideoCodec::h264;
  VideoFramerate framerate_ = VideoFramerate::fps60;
  bool autoZoomEnabled_ = false;
  double autoZoomLevel_ = 1.6;
};

}  // namespace pelorin::editor
