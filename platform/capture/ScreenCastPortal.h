#pragma once
// The desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast on the
// session bus): what it offers, and sessions in which the user picks a
// monitor or a window in the desktop's own chooser, after which the portal
// hands over a PipeWire remote with the chosen source's stream. A choice
// made with a restore token the portal gave earlier skips the chooser while
// the desktop still honours the token.
//
// Main thread only; nothing here blocks: every answer comes back through a
// callback on this thread, also when the portal goes away meanwhile.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <expected>
#include <functional>
#include <memory>

namespace pelorin::capture {

class ScreenCastPortal : public QObject {
  Q_OBJECT

 public:
  // The portal's own flags.
  enum SourceType : unsigned { Monitor = 1, Window = 2 };
  enum CursorMode : unsigned { Hidden = 1, Embedded = 2, Metadata = 4 };

  enum class Failure {
    NoPortal,      // no portal on the session bus (or it went away)
    NoScreenCast,  // a portal without screen capture
    Refused,       // the user closed or cancelled the chooser
    Failed,        // the portal could not do what was asked
  };
  struct Error {
    Failure failure;
    QString message;  // what the user is told
  };

  struct Offer {
    unsigned sourceTypes = 0;  // SourceType flags
    unsigned cursorModes = 0;  // CursorMode flags
    unsigned version = 0;      // 4 and later remember choices (restore tokens)
  };

  // What the user chose: the stream's node on the handed-over remote.
  struct Choice {
    int pipeWireFd = -1;  // owned by the receiver
    unsigned nodeId = 0;
    int width = 0, height = 0;
    unsigned sourceType = Monitor;
    unsigned cursorMode = Embedded;
    QString restoreToken;  // empty when the portal gave none
  };

  explicit ScreenCastPortal(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  ~ScreenCastPortal() override;

  using OfferHandler = std::function<void(std::expected<Offer, Error>)>;
  using ChoiceHandler = std::function<void(std::expected<Choice, Error>)>;

  void queryOffer(OfferHandler done);
  // Opens a session for one source of `sourceTypes`, with `cursorMode`, asking
  // the portal to remember the choice until revoked. Closes an earlier session.
  void choose(unsigned sourceTypes, unsigned cursorMode, const QString& restoreToken, ChoiceHandler done);
  // Ends the open session (the desktop stops sharing); nothing when none.
  void close();
  bool hasSession() const;

  static QString describe(Failure failure);

 signals:
  // The desktop ended the open session (its own "stop sharing").
  void sessionClosed();

 private slots:
  void onSessionClosed(const QVariantMap& details);

 private:
  class Request;
  void call(const QString& method, const QVariantList& arguments, const QString& token,
            std::function<void(unsigned, const QVariantMap&)> onResponse, std::function<void(Error)> onError);
  QString nextToken();
  QString requestPath(const QString& token) const;
  void forgetSession();

  QDBusConnection bus_;
  QString sessionHandle_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelorin::capture
