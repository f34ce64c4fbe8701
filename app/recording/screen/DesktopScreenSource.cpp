/*
 * Gets a screen or window from the desktop's portal and keeps at most one such share open, so that
 * later requests for the same kind reuse it. A new request learns what the desktop offers, lets
 * the portal choose, connects a PipeWire stream to the result and then answers everyone who is
 * waiting. The portal or the stream can end the share; both paths drop it and emit ended().
 * Restore tokens, one for each kind of source, live in a small JSON file and let a later request
 * skip the chooser.
 */
#include "DesktopScreenSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "pipewire/Connection.h"
#include "PipeWireVideoStream.h"
#include "core/StoreFile.h"

namespace pelorin::recording {

namespace {
using capture::ScreenCastPortal;

constexpr std::size_t kMaxTokenFileBytes = 16 * 1024;

// The name is also the key in the token file, so changing it would orphan the stored tokens. Any
// type other than Window counts as a monitor.
QString kindName(unsigned sourceType) {
  return sourceType == ScreenCastPortal::Window ? QStringLiteral("window") : QStringLiteral("monitor");
}
}  // namespace

DesktopScreenSource::DesktopScreenSource(std::filesystem::path tokenFile, QDBusConnection bus, QObject* parent)
    : QObject(parent), tokenFile_(std::move(tokenFile)), portal_(std::move(bus)) {
  connect(&portal_, &ScreenCastPortal::sessionClosed, this, [this] {
    if (!open_) return;
    const QString reason = QStringLiteral("The desktop stopped sharing the screen");
    // Marked first, because others may still hold the shared stream and learn the reason from it.
    // open_ is emptied before the signal, so a slot that calls open() starts a new share.
    open_->stream->markEnded(reason.toStdString());
    open_.reset();
    emit ended(reason);
  });
  // The stream can also end without the portal saying so (the PipeWire
  // server went away, the node was removed).
  auto* watch = new QTimer(this);
  // The end of a stream can go unannounced for up to a quarter of a second; current() therefore
  // checks the stream itself.
  watch->setInterval(250);
  connect(watch, &QTimer::timeout, this, [this] {
    if (!open_) return;
    if (const auto reason = open_->stream->ended()) {
      // Emptied before the portal is closed: if closing brings sessionClosed, the handler above
      // finds nothing open and ended() is sent just once.
      open_.reset();
      portal_.close();
      emit ended(QString::fromStdString(*reason));
    }
  });
  watch->start();
}

DesktopScreenSource::~DesktopScreenSource() { close(); }

std::filesystem::path DesktopScreenSource::defaultTokenFile() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  const QString folder = base + "/Pelorin";
  QDir().mkpath(folder);
  return (folder + "/screencast_restore_tokens.json").toStdString();
}

void DesktopScreenSource::queryOffer(std::function<void(std::expected<Offer, Error>)> done) {
  portal_.queryOffer([this, done = std::move(done)](std::expected<Offer, Error> offer) {
    // Kept for later calls of open(). A failed query stores nothing, so the next open() without an
    // offer asks again.
    if (offer) offer_ = *offer;
    done(std::move(offer));
  });
}

std::optional<capture::DesktopSource> DesktopScreenSource::current(unsigned sourceType) const {
  if (!open_ || openType_ != sourceType || open_->stream->ended()) return std::nullopt;
  return open_;
}

bool DesktopScreenSource::remembers(unsigned sourceType) const { return token(sourceType).has_value(); }

// Emits no ended(), since the caller asked for it. Whoever still holds the stream keeps the object
// alive.
void DesktopScreenSource::close() {
  open_.reset();
  portal_.close();
}

void DesktopScreenSource::open(unsigned sourceType,
                               std::function<void(std::expected<capture::DesktopSource, Error>)> done) {
  // An open share is handed over at once, so `done` can run before open() returns.
  if (auto stream = current(sourceType)) {
    done(*stream);
    return;
  }
  // Requests that arrive while a choice is pending only join the queue, and the user sees one
  // chooser rather than several.
  waiting_.push_back(std::move(done));
  if (opening_) return;
  opening_ = true;
  auto finish = [this](std::expected<capture::DesktopSource, Error> result) {
    opening_ = false;
    // The queue is taken out and opening_ cleared before any handler runs, so a handler may call
    // open() again without being lost or answered twice.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& handler : waiting) handler(result);
  };
  auto choose = [this, sourceType, finish](const Offer& offer) {
    // The offer is a set of bits. A kind that is not in it is refused here, before close(), so a
    // share of another kind stays open.
    if (!(offer.sourceTypes & sourceType)) {
      finish(std::unexpected(Error{ScreenCastPortal::Failure::NoScreenCast,
                                   ScreenCastPortal::describe(ScreenCastPortal::Failure::NoScreenCast)}));
      return;
    }
    // The pointer as metadata gives the cursor track its positions; the
    // picture then gets the cursor drawn in here.
    const unsigned cursorMode = (offer.cursorModes & ScreenCastPortal::Metadata)   ? ScreenCastPortal::Metadata
                                : (offer.cursorModes & ScreenCastPortal::Embedded) ? ScreenCastPortal::Embedded
                                                                                   : ScreenCastPortal::Hidden;
    // Ends a share of the other kind, or one whose stream has died, before a new session is asked
    // for.
    close();
    // An empty string stands for no token and leads to the desktop's chooser.
    const QString remembered = token(sourceType).value_or(QString());
    log_.info("Asking the desktop for a %s to record (%s)", kindName(sourceType).toUtf8().constData(),
              remembered.isEmpty() ? "its chooser" : "a remembered choice");
    portal_.choose(sourceType, cursorMode, remembered,
                   [this, sourceType, finish](std::expected<ScreenCastPortal::Choice, Error> choice) {
                     if (!choice) {
                       // A refusal drops the token, so the next request does not repeat the
                       // remembered choice. Other failures keep it.
                       if (choice.error().failure == ScreenCastPortal::Failure::Refused) forgetToken(sourceType);
                       finish(std::unexpected(choice.error()));
                       return;
                     }
                     // The stored token follows the latest answer: a new one replaces it, and an
                     // answer without one removes it.
                     if (choice->restoreToken.isEmpty()) forgetToken(sourceType);
                     else keepToken(sourceType, choice->restoreToken);
                     try {
                       auto connection = std::make_shared<pipewire::Connection>(choice->pipeWireFd, "pelorin-capture");
                       auto stream = std::make_shared<capture::PipeWireVideoStream>(connection, choice->nodeId);
                       open_ = capture::DesktopSource{stream, choice->width, choice->height,
                                                      choice->sourceType == ScreenCastPortal::Window};
                       // Set before finish(), because a handler may call current() and needs the
                       // matching type.
                       openType_ = sourceType;
                       log_.info("The desktop shares a %s of %dx%d", kindName(sourceType).toUtf8().constData(),
                                 choice->width, choice->height);
                       finish(*open_);
                     } catch (const std::exception& error) {
                       // Connecting failed after the portal had agreed, so the session is closed;
                       // otherwise the desktop would go on sharing with no reader.
                       portal_.close();
                       finish(std::unexpected(Error{ScreenCastPortal::Failure::Failed, QString::fromUtf8(error.what())}));
                     }
                   });
  };
  if (offer_) {
    choose(*offer_);
  } else {
    // Both outcomes end in finish(), directly or through choose(); without it opening_ would stay
    // set and later requests would wait forever.
    queryOffer([choose, finish](std::expected<Offer, Error> offer) {
      if (offer) choose(*offer);
      else finish(std::unexpected(offer.error()));
    });
  }
}

std::optional<QString> DesktopScreenSource::token(unsigned sourceType) const {
  const auto bytes = files::readStoreFile(tokenFile_, kMaxTokenFileBytes);
  if (!bytes) return std::nullopt;
  // Broken JSON gives an empty object and a value that is not a string gives an empty text, so
  // both count as no token.
  const QJsonObject tokens = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
  const QString value = tokens.value(kindName(sourceType)).toString();
  if (value.isEmpty()) return std::nullopt;
  return value;
}

void DesktopScreenSource::keepToken(unsigned sourceType, const QString& value) {
  QJsonObject tokens;
  // The present tokens are read first so that the other kind's survives the rewrite. An unreadable
  // file starts from an empty set.
  if (const auto bytes = files::readStoreFile(tokenFile_, kMaxTokenFileBytes))
    tokens = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
  if (tokens.value(kindName(sourceType)).toString() == value) return;
  tokens.insert(kindName(sourceType), value);
  // A token lets the desktop share the screen again without asking: the
  // file is the user's alone (a write keeps the mode it finds).
  if (const int fd = ::open(tokenFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600); fd >= 0)
    ::close(fd);
  // A failed write is only logged: the current share goes on, and at worst the user has to choose
  // again next time.
  if (auto written = files::writeStoreFile(tokenFile_, QJsonDocument(tokens).toJson(QJsonDocument::Compact).toStdString());
      !written)
    log_.error("Failed to keep the desktop's screen choice: %s", written.error().c_str());
}

void DesktopScreenSource::forgetToken(unsigned sourceType) {
  const auto bytes = files::readStoreFile(tokenFile_, kMaxTokenFileBytes);
  if (!bytes) return;
  QJsonObject tokens = QJsonDocument::fromJson(QByteArray::fromStdString(*bytes)).object();
  // With nothing to remove, the file is left untouched.
  if (!tokens.contains(kindName(sourceType))) return;
  tokens.remove(kindName(sourceType));
  (void)files::writeStoreFile(tokenFile_, QJsonDocument(tokens).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace pelorin::recording
