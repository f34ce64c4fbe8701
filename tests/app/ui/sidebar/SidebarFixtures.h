#pragma once
// What the sidebar's view tests bind to, made in C++: a stand-in engine, a
// real equalizer, the panel model over them with a few presets and device
// names, and the mix model over a real monitor and its files. Objects live
// until the test runner's engine goes.
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <vector>

#include "AppMixModel.h"
#include "ControlPanelModel.h"
#include "Equalizer.h"
#include "FakePanelEngine.h"
#include "MixMonitorFixture.h"

namespace pelorin::ui::testing {

// One panel's world: engine, equalizer and model, with what the services saw.
class PanelWorld : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* engine READ engine CONSTANT)
  Q_PROPERTY(QObject* model READ model CONSTANT)
  Q_PROPERTY(QObject* equalizer READ equalizer CONSTANT)
  Q_PROPERTY(int permissionRequests MEMBER permissionRequests)
  Q_PROPERTY(int settingsOpened MEMBER settingsOpened)

 public:
  explicit PanelWorld(QObject* parent) : QObject(parent) {
    engine_->setOutputDevices({3, 4, 5});
    engine_->setSelectedOutputDeviceID(4);
    engine_->setInputDevices({6, 7});
    engine_->setSelectedInputDeviceID(6);
    model_ = new sidebar::ControlPanelModel(
        {engine_, equalizer_, [] { return presets(); },
         [](quint32 id) {
           switch (id) {
             case 3: return QStringLiteral("AirPods de Ana");
             case 4: return QStringLiteral("Altavoces <b>x</b>");
             case 6: return QStringLiteral("Micrófono");
             case 7: return QStringLiteral("Interfaz USB & MIDI");
             default: return QString();  // unreadable
           }
         },
         [this] { ++permissionRequests; }, [this](const QUrl&) { ++settingsOpened; }},
        this);
  }
  static std::vector<audio::EqualizerPreset> presets() {
    return {audio::makePreset("Plano", {0}), audio::makePreset("Rock", {5, 4}), audio::makePreset("Jazz", {-3}),
            audio::makePreset("Bang & Olufsen", {2, 1})};
  }

  QObject* engine() const { return engine_; }
  QObject* model() const { return model_; }
  QObject* equalizer() const { return equalizer_; }
  Q_INVOKABLE int writes(const QString& property) const {
    return engine_->property((property + "Writes").toUtf8()).toInt();
  }
  Q_INVOKABLE int indexWrites() const { return engine_->currentPresetIndexWrites; }
  Q_INVOKABLE double bandGain(int index) const { return equalizer_->bands()[std::size_t(index)].gain; }
  Q_INVOKABLE void setBandGain(int index, double gain) { equalizer_->setGain(index, gain); }

  int permissionRequests = 0;
  int settingsOpened = 0;

 private:
  FakePanelEngine* engine_ = new FakePanelEngine(this);
  audio::Equalizer* equalizer_ = new audio::Equalizer(this);
  sidebar::ControlPanelModel* model_ = nullptr;
};

// The mix strip's world: the mix model over a monitor and its files.
class MixWorld : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* model READ model CONSTANT)

 public:
  explicit MixWorld(QObject* parent) : QObject(parent), model_(new sidebar::AppMixModel(&monitor_.monitor(), this)) {}
  QObject* model() const { return model_; }

  // `clients`: a list of {id, name, peak, muted}.
  Q_INVOKABLE void playing(const QVariantList& clients) {
    std::vector<MixMonitorFixture::Client> list;
    for (const auto& c : clients) {
      const auto map = c.toMap();
      list.push_back({map.value("id").toUInt(), map.value("name").toString().toStdString(),
                      map.value("peak").toFloat(), map.value("muted").toBool()});
    }
    monitor_.playing(list);
  }
  // The title and artist the next poll finds; an empty text is none.
  Q_INVOKABLE void nowPlaying(const QString& title, const QString& artist) {
    auto text = [](const QString& t) { return t.isEmpty() ? std::nullopt : std::optional(t.toStdString()); };
    monitor_.nowPlaying = {text(title), text(artist)};
    monitor_.poll();
  }
  // The volume file's records as {id, volume}.
  Q_INVOKABLE QVariantList volumeRecords() const {
    QVariantList out;
    for (const auto& [id, volume] : monitor_.volumeRecords())
      out << QVariantMap{{"id", id}, {"volume", static_cast<double>(volume)}};
    return out;
  }
  Q_INVOKABLE double remembered(const QString& bundleID) const {
    const auto& v = const_cast<MixMonitorFixture&>(monitor_).monitor().appVolumes();
    const auto found = v.find(bundleID.toStdString());
    return found == v.end() ? -1 : static_cast<double>(found->second);
  }

 private:
  MixMonitorFixture monitor_;
  sidebar::AppMixModel* model_;
};

class SidebarFixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  Q_INVOKABLE QObject* newPanel() { return new PanelWorld(this); }
  Q_INVOKABLE QObject* newMix() { return new MixWorld(this); }
};

}  // namespace pelorin::ui::testing
