/*
 * Talks to the portal over D-Bus as a chain of asynchronous steps: create a session, select
 * sources, start it, then fetch the PipeWire descriptor. The first three go through a Request
 * object, which waits for a Response signal, and each step is launched from the previous one's
 * callback. The session handle is the state they share: it is set once the session exists and
 * cleared when either side closes it. A failure after that point closes the session before the
 * caller hears of it.
 */
#include "ScreenCastPortal.h"

#include <unistd.h>

#include <atomic>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QPointer>
#include <QTimer>

namespace pelorin::capture {

namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");

// Two integers of a struct (ii), as the portal gives sizes.
std::pair<int, int> pairOf(const QVariant& value) {
  // A value that is missing or of another type leaves both numbers at zero, so an unreported size
  // reads as 0 x 0.
  int a = 0, b = 0;
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> a >> b;
    argument.endStructure();
  }
  return {a, b};
}

bool portalAbsent(const QDBusError& error) {
  return error.type() == QDBusError::ServiceUnknown || error.name() == "org.freedesktop.DBus.Error.NameHasNoOwner";
}
}  // namespace

// One portal request: its answer is the Response signal on the request's
// object, or the portal going away first.
class ScreenCastPortal::Request : public QObject {
  Q_OBJECT
 public:
  // Being a child of the portal, a pending request dies with it and its callbacks are dropped. The
  // watcher covers a portal that leaves the bus after accepting the call, when no Response would
  // come.
  Request(ScreenCastPortal* portal, std::function<void(unsigned, const QVariantMap&)> onResponse,
          std::function<void(Error)> onError)
      : QObject(portal), onResponse_(std::move(onResponse)), onError_(std::move(onError)) {
    watcher_ = new QDBusServiceWatcher(kService, portal->bus_, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { fail({Failure::NoPortal, describe(Failure::NoPortal)}); });
  }
  // Moves the subscription rather than adding one, so a single Response cannot arrive through two
  // paths.
  void listenAt(QDBusConnection& bus, const QString& path) {
    if (path == path_) return;
    if (!path_.isEmpty())
      bus.disconnect(kService, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
    path_ = path;
    bus.connect(kService, path_, kRequest, QStringLiteral("Response"), this, SLOT(response(uint, QVariantMap)));
  }
  void fail(Error error) {
    // The first outcome wins: a Response, a failed call and the portal's departure can all occur
    // for one request.
    if (done_) return;
    done_ = true;
    // The handler is moved to a local so that it outlives this object, should it delete the portal
    // and with it the request. Deletion is otherwise deferred to the event loop.
    auto handler = std::move(onError_);
    deleteLater();
    handler(std::move(error));
  }

 public slots:
  void response(uint code, const QVariantMap& results) {
    if (done_) return;
    done_ = true;
    auto handler = std::move(onResponse_);
    deleteLater();
    handler(code, results);
  }

 private:
  std::function<void(unsigned, const QVariantMap&)> onResponse_;
  std::function<void(Error)> onError_;
  QDBusServiceWatcher* watcher_ = nullptr;
  QString path_;
  bool done_ = false;
};

ScreenCastPortal::ScreenCastPortal(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

ScreenCastPortal::~ScreenCastPortal() {
  *alive_ = false;
  close();
}

QString ScreenCastPortal::describe(Failure failure) {
  switch (failure) {
    case Failure::NoPortal: return QStringLiteral("The desktop has no portal for screen capture");
    case Failure::NoScreenCast: return QStringLiteral("The desktop's portal offers no screen capture");
    case Failure::Refused: return QStringLiteral("Screen capture was not allowed in the desktop's dialog");
    case Failure::Failed: return QStringLiteral("The desktop's portal could not start screen capture");
  }
  return {};
}

// Unique in the process: every client here shares the bus connection, and
// the portal keys requests and sessions by connection and token.
QString ScreenCastPortal::nextToken() {
  static std::atomic<unsigned> tokens{0};
  // The counter is raised before use: in process 4321 the first token is pelorin4321_1, the next
  // pelorin4321_2.
  return QStringLiteral("pelorin%1_%2").arg(::getpid()).arg(++tokens);
}

QString ScreenCastPortal::requestPath(const QString& token) const {
  // The portal derives the path from the caller's unique bus name, without its colon and with dots
  // as underscores: ":1.42" and token pelorin4321_1 give
  // /org/freedesktop/portal/desktop/request/1_42/pelorin4321_1.
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  return kPath + QStringLiteral("/request/") + sender + '/' + token;
}

bool ScreenCastPortal::hasSession() const { return !sessionHandle_.isEmpty(); }

void ScreenCastPortal::queryOffer(OfferHandler done) {
  // Here the handler runs before this function returns; in the other cases it runs later, from the
  // event loop.
  if (!bus_.isConnected()) {
    done(std::unexpected(Error{Failure::NoPortal, describe(Failure::NoPortal)}));
    return;
  }
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("GetAll"));
  message << kScreenCast;
  // The watcher belongs to the portal, so destroying the portal drops the query without calling
  // the handler.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 10000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QVariantMap> reply = *w;
    if (reply.isError()) {
      // Any error other than an absent portal, a timeout included, is reported as a portal without
      // screen capture.
      const Failure failure = portalAbsent(reply.error()) ? Failure::NoPortal : Failure::NoScreenCast;
      done(std::unexpected(Error{failure, describe(failure)}));
      return;
    }
    const QVariantMap properties = reply.value();
    // A successful reply can still lack the interface's properties, so the presence of this one
    // decides.
    if (!properties.contains(QStringLiteral("AvailableSourceTypes"))) {
      done(std::unexpected(Error{Failure::NoScreenCast, describe(Failure::NoScreenCast)}));
      return;
    }
    Offer offer;
    offer.sourceTypes = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt();
    // Properties that are absent read as 0, meaning no cursor modes or the lowest version.
    offer.cursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    offer.version = properties.value(QStringLiteral("version")).toUInt();
    done(offer);
  });
}

void ScreenCastPortal::call(const QString& method, const QVariantList& arguments, const QString& token,
                            std::function<void(unsigned, const QVariantMap&)> onResponse,
                            std::function<void(Error)> onError) {
  // Nobody keeps this pointer: the request deletes itself after its first outcome.
  auto* request = new Request(this, std::move(onResponse), std::move(onError));
  // Listening before the call: the answer can come before the call returns.
  request->listenAt(bus_, requestPath(token));
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
  message.setArguments(arguments);
  // The 20 seconds bound only the method's immediate reply, not the time the user spends in the
  // chooser, since that answer comes as the Response signal. As the request's child, the watcher
  // goes with it if the Response came first.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 20000), request);
  QPointer<Request> guard(request);
  connect(watcher, &QDBusPendingCallWatcher::finished, request, [this, guard](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (!guard) return;
    QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      const Failure failure = portalAbsent(reply.error())                                   ? Failure::NoPortal
                              : reply.error().type() == QDBusError::UnknownInterface ||
                                      reply.error().type() == QDBusError::UnknownMethod ? Failure::NoScreenCast
                                                                                        : Failure::Failed;
      guard->fail({failure, describe(failure)});
      return;
    }
    // An older portal names the request object itself.
    guard->listenAt(bus_, reply.value().path());
  });
}

void ScreenCastPortal::choose(unsigned sourceTypes, unsigned cursorMode, const QString& restoreToken,
                              ChoiceHandler done) {
  close();
  // Shared because the callbacks of every step hold a copy, and whichever ends the chain calls it.
  auto handler = std::make_shared<ChoiceHandler>(std::move(done));
  std::weak_ptr<bool> alive = alive_;
  auto fail = [handler, alive](Error error) {
    if (alive.lock()) (*handler)(std::unexpected(std::move(error)));
  };
  auto failAndClose = [this, fail](Error error) {
    // Closing first means the handler sees no open session and may call choose again without its
    // new session being closed here.
    close();
    fail(std::move(error));
  };
  // A response code: 0 done, 1 the user cancelled, anything else failed.
  auto refusedOrFailed = [](unsigned code) {
    const Failure failure = code == 1 ? Failure::Refused : Failure::Failed;
    return Error{failure, describe(failure)};
  };

  // Two tokens, as one names the session and the other the request that creates it.
  const QString sessionToken = nextToken();
  const QString createToken = nextToken();
  QVariantMap createOptions{{QStringLiteral("handle_token"), createToken},
                            {QStringLiteral("session_handle_token"), sessionToken}};
  call(QStringLiteral("CreateSession"), {createOptions}, createToken,
       [=, this](unsigned code, const QVariantMap& results) {
         // No session exists yet, so there is nothing to close at this step.
         if (code != 0) return fail(refusedOrFailed(code));
         sessionHandle_ = results.value(QStringLiteral("session_handle")).toString();
         if (sessionHandle_.isEmpty()) return fail({Failure::Failed, describe(Failure::Failed)});
         // Subscribed as soon as the handle is known, so a session the desktop ends while the
         // chooser is open is noticed too.
         bus_.connect(kService, sessionHandle_, kSession, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed(QVariantMap)));
         const QString selectToken = nextToken();
         // Persist mode 2 asks for the permission to last until revoked, which is what makes the
         // portal return a restore token.
         QVariantMap selectOptions{{QStringLiteral("handle_token"), selectToken},
                                   {QStringLiteral("types"), sourceTypes},
                                   {QStringLiteral("multiple"), false},
                                   {QStringLiteral("cursor_mode"), cursorMode},
                                   {QStringLiteral("persist_mode"), 2u}};
         if (!restoreToken.isEmpty()) selectOptions.insert(QStringLiteral("restore_token"), restoreToken);
         // The later steps capture this copy, so they keep addressing the session they began with
         // even if the member is cleared meanwhile.
         const QDBusObjectPath session(sessionHandle_);
         call(QStringLiteral("SelectSources"), {QVariant::fromValue(session), selectOptions}, selectToken,
              [=, this](unsigned code, const QVariantMap&) {
                if (code != 0) return failAndClose(refusedOrFailed(code));
                const QString startToken = nextToken();
                QVariantMap startOptions{{QStringLiteral("handle_token"), startToken}};
                // The empty string is the parent window: the chooser is not attached to any window
                // of this program.
                call(QStringLiteral("Start"), {QVariant::fromValue(session), QString(), startOptions}, startToken,
                     [=, this](unsigned code, const QVariantMap& results) {
                       if (code != 0) return failAndClose(refusedOrFailed(code));
                       Choice choice;
                       choice.cursorMode = cursorMode;
                       choice.restoreToken = results.value(QStringLiteral("restore_token")).toString();
                       bool found = false;
                       // The streams are an array of structures, each a node id followed by a
                       // property map.
                       if (results.value(QStringLiteral("streams")).canConvert<QDBusArgument>()) {
                         const QDBusArgument streams =
                             results.value(QStringLiteral("streams")).value<QDBusArgument>();
                         streams.beginArray();
                         while (!streams.atEnd()) {
                           unsigned node = 0;
                           QVariantMap properties;
                           streams.beginStructure();
                           streams >> node >> properties;
                           streams.endStructure();
                           // The skip comes after the structure has been read, because reading is
                           // what advances the array; skipping sooner would loop forever.
                           if (found) continue;  // one source was asked for
                           found = true;
                           choice.nodeId = node;
                           std::tie(choice.width, choice.height) = pairOf(properties.value(QStringLiteral("size")));
                           // A portal that does not state the type is taken to have given a
                           // monitor.
                           choice.sourceType = properties.value(QStringLiteral("source_type"), unsigned(Monitor)).toUInt();
                         }
                         streams.endArray();
                       }
                       if (!found) return failAndClose({Failure::Failed, describe(Failure::Failed)});
                       // This method returns the descriptor in its own reply, without a request
                       // object, so it is watched directly instead of going through call.
                       QDBusMessage open = QDBusMessage::createMethodCall(kService, kPath, kScreenCast,
                                                                          QStringLiteral("OpenPipeWireRemote"));
                       open << QVariant::fromValue(session) << QVariantMap{};
                       auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(open, 20000), this);
                       connect(watcher, &QDBusPendingCallWatcher::finished, this,
                               [=, this](QDBusPendingCallWatcher* w) mutable {
                                 w->deleteLater();
                                 QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                                 if (reply.isError() || !reply.value().isValid())
                                   return failAndClose({Failure::Failed, describe(Failure::Failed)});
                                 // The reply object closes its descriptor when it is destroyed;
                                 // the duplicate survives it and passes to the receiver.
                                 choice.pipeWireFd = ::dup(reply.value().fileDescriptor());
                                 if (choice.pipeWireFd < 0)
                                   return failAndClose({Failure::Failed, describe(Failure::Failed)});
                                 (*handler)(std::move(choice));
                               });
                     },
                     failAndClose);
              },
              failAndClose);
       },
       fail);
}

void ScreenCastPortal::close() {
  if (sessionHandle_.isEmpty()) return;
  // Unsubscribing before asking for the close keeps sessionClosed for endings that came from the
  // desktop. The reply to Close is not awaited.
  bus_.disconnect(kService, sessionHandle_, kSession, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QVariantMap)));
  bus_.asyncCall(QDBusMessage::createMethodCall(kService, sessionHandle_, kSession, QStringLiteral("Close")));
  sessionHandle_.clear();
}

// The counterpart of close for a session the desktop has already ended: the same local cleanup,
// with no Close call.
void ScreenCastPortal::forgetSession() {
  bus_.disconnect(kService, sessionHandle_, kSession, QStringLiteral("Closed"), this,
                  SLOT(onSessionClosed(QVariantMap)));
  sessionHandle_.clear();
}

void ScreenCastPortal::onSessionClosed(const QVariantMap&) {
  // A signal delivered after the handle was cleared is not reported.
  if (sessionHandle_.isEmpty()) return;
  // The handle is cleared before the signal goes out, so a slot sees no session and can start a
  // new one at once.
  forgetSession();
  emit sessionClosed();
}

}  // namespace pelorin::capture

#include "ScreenCastPortal.moc"
