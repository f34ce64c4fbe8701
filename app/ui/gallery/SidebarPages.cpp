#include "SidebarPages.h"

#include <QTemporaryDir>
#include <memory>

#include "AppMixModel.h"
#include "ControlPanelModel.h"
#include "Equalizer.h"
#include "NowPlayingMonitor.h"
#include "Workspace.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::ui::gallery {
namespace {

// A monitor that never polls (its queue is never run), with remembered
// volumes, and a mix model showing three applications as the driver's
// client file would list them: one muted, two with remembered volumes.
class MixWorld : public QObject {
 public:
  explicit MixWorld(QObject* parent) : QObject(parent) {
    monitor_ = std::make_unique<audio::NowPlayingMonitor>(
        queue_, workspace_, nullptr,
        audio::NowPlayingFiles{dir_.filePath("clients.bin").toStdString(), dir_.filePath("volumes.bin").toStdString()});
    monitor_->appVolumes()["com.spotify.client"] = 1.5f;
    monitor_->appVolumes()["com.google.Chrome"] = 0.6f;
    model_ = new sidebar::AppMixModel(monitor_.get(), this);
    model_->setApps({app(11, "com.spotify.client", "Spotify", 0.62f, false),
                     app(12, "org.videolan.vlc", "VLC", 0.0f, true),
                     app(13, "com.google.Chrome", "Chrome", 0.3f, false)});
  }
  sidebar::AppMixModel* model() const { return model_; }

 private:
  static audio::AudioApp app(std::uint32_t client, const std::string& bundle, const std::string& name, float peak,
                             bool muted) {
    audio::AudioApp a;
    a.id = bundle + "-" + std::to_string(client);
    a.name = name;
    a.bundleID = bundle;
    a.clientID = client;
    a.peak = peak;
    a.muted = muted;
    return a;
  }
  // No applications run here; the monitor is only the keeper of the volumes.
  class NoApplications : public workspace::Workspace {
   public:
    std::vector<workspace::RunningApplication> runningApplications() const override { return {}; }
    std::optional<workspace::RunningApplication> application(pid_t) const override { return std::nullopt; }
  };

  QTemporaryDir dir_;
  ManualMainQueue queue_;
  NoApplications workspace_;
  std::unique_ptr<audio::NowPlayingMonitor> monitor_;
  sidebar::AppMixModel* model_ = nullptr;
};

std::function<QVariantMap(QObject&)> panelFixture(double zoom, double width) {
  return [=](QObject& owner) {
    auto* equalizer = new audio::Equalizer(&owner);
    auto presets = std::make_shared<std::vector<audio::EqualizerPreset>>(audio::Equalizer::builtInPresets());
    sidebar::ControlPanelServices services;
    services.equalizer = equalizer;
    services.presets = [presets] { return *presets; };
    services.deviceName = [](quint32 id) {
      switch (id) {
        case 3: return QStringLiteral("Altavoces del portátil");
        case 4: return QStringLiteral("AirPods de Ana");
        case 6: return QStringLiteral("Micrófono integrado");
        default: return QString();
      }
    };
    auto* model = new sidebar::ControlPanelModel(std::move(services), &owner);
    return QVariantMap{{"model", QVariant::fromValue<QObject*>(model)}, {"zoom", zoom}, {"panelWidth", width}};
  };
}

}  // namespace

void appendSidebarPages(std::vector<Page>& list) {
  const QUrl panelPage("qrc:/Pelorin/Gallery/SidebarPage.qml");
  // The popover's 260-point sidebar at both zooms, and at 1.6 a floating
  // window's sidebar wide enough to lay the column out at 260 again.
  list.push_back({"sidebar-scale-1.0", panelPage, panelFixture(1.0, 260)});
  list.push_back({"sidebar-scale-1.6", panelPage, panelFixture(1.6, 260)});
  list.push_back({"sidebar-scale-1.6-wide", panelPage, panelFixture(1.6, 416)});
  list.push_back({"mixstrip", QUrl("qrc:/Pelorin/Gallery/MixStripPage.qml"), [](QObject& owner) {
                    auto* world = new MixWorld(&owner);
                    return QVariantMap{{"mixModel", QVariant::fromValue<QObject*>(world->model())}};
                  }});
}

}  // namespace pelorin::ui::gallery
