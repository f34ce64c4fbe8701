#pragma once
// The control server as the engine creates it: its port and the engine it
// acts on, held weakly. Listening and the routes join it with the
// application shell.
#include <QObject>
#include <QPointer>
#include <cstdint>

namespace pelorin::audio {

class HTTPServer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

 public:
  static constexpr std::uint16_t kDefaultPort = 33773;

  explicit HTTPServer(QObject* parent = nullptr);

  std::uint16_t port() const { return port_; }
  bool isRunning() const { return false; }
  // Keeps `engine` weakly for the routes.
  void configure(QObject* engine) { audioEngine_ = engine; }
  QObject* audioEngine() const { return audioEngine_.data(); }

 signals:
  void isRunningChanged();

 private:
  std::uint16_t port_ = kDefaultPort;
  QPointer<QObject> audioEngine_;
};

}  // namespace pelorin::audio
