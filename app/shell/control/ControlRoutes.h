#pragma once
// The control API's route table: fifteen JSON routes under "/api/" that read
// and change the engine's volume, balance, equalizer, presets, reverb and
// output device. Every route answers with status 200, its own errors
// included; only an unknown route answers 404. Runs on the main thread.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <optional>

namespace pelorin::audio {
class AudioEngine;
}

namespace pelorin::shell {

class HTTPServer;

class ControlRoutes {
 public:
  // The server frames the answers; the engine is held weakly.
  ControlRoutes(const HTTPServer& server, audio::AudioEngine* engine);

  QByteArray operator()(const QString& method, const QString& path, const std::optional<QString>& body) const;

 private:
  QByteArray ok(const QByteArray& json) const;
  QByteArray route(const QString& method, const QString& path, const std::optional<QString>& body) const;

  QByteArray status(audio::AudioEngine& engine) const;
  QByteArray equalizer(audio::AudioEngine& engine) const;
  QByteArray presets(audio::AudioEngine& engine) const;
  QByteArray volume(audio::AudioEngine& engine) const;
  QByteArray spatial(audio::AudioEngine& engine) const;
  QByteArray devices(audio::AudioEngine& engine) const;

  QByteArray setEqualizerEnabled(const std::optional<QString>& body) const;
  QByteArray setSpatialEnabled(const std::optional<QString>& body) const;
  QByteArray setEnvironment(const std::optional<QString>& body) const;
  QByteArray setBand(const std::optional<QString>& body) const;
  QByteArray applyPreset(const std::optional<QString>& body) const;
  QByteArray setVolume(const std::optional<QString>& body) const;
  QByteArray setBalance(const std::optional<QString>& body) const;
  QByteArray setMix(const std::optional<QString>& body) const;
  QByteArray setDevice(const std::optional<QString>& body) const;

  const HTTPServer& server_;
  QPointer<audio::AudioEngine> engine_;
};

// Binds the routes to the engine on the server: what the program does once
// at start.
void installControlRoutes(HTTPServer& server, audio::AudioEngine& engine);

}  // namespace pelorin::shell
