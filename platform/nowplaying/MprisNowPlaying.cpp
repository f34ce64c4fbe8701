/*
 * Answers a now-playing request in two rounds of asynchronous D-Bus calls: first the bus names,
 * then the properties of each MPRIS player, all asked at once. The replies for one request share a
 * Query, where each player has its own slot and counts down when done. The last reply picks the
 * first filled slot and posts it to the main queue. A failed call still counts down, so errors
 * lead to empty info rather than a lost completion.
 */
#include "MprisNowPlaying.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <vector>

namespace pelorin::nowplaying {
namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");

// A map or a list inside a variant arrives either demarshalled or as a raw
// D-Bus argument, depending on how much the bus library knew of its type.
template <typename T>
T fromVariant(const QVariant& v) {
  if (v.canConvert<QDBusArgument>()) return qdbus_cast<T>(v.value<QDBusArgument>());
  return v.value<T>();
}

std::optional<std::string> text(const QVariant& v) {
  // The exact type is checked because toString() would also turn a number, for example, into text.
  if (v.typeId() != QMetaType::QString) return std::nullopt;
  return v.toString().toStdString();
}

}  // namespace

struct MprisNowPlaying::Query {
  Completion completion;
  std::vector<std::optional<NowPlayingInfo>> answers;  // by player, in bus-name order; set when playing
  std::size_t remaining = 0;
};

MprisNowPlaying::MprisNowPlaying(MainQueue& queue, QDBusConnection connection)
    : queue_(queue), connection_(std::move(connection)) {}

std::unique_ptr<MprisNowPlaying> MprisNowPlaying::load(MainQueue& queue, QDBusConnection connection) {
  if (!connection.isConnected()) return nullptr;
  return std::unique_ptr<MprisNowPlaying>(new MprisNowPlaying(queue, std::move(connection)));
}

void MprisNowPlaying::getNowPlayingInfo(Completion completion) {
  auto query = std::make_shared<Query>();
  query->completion = std::move(completion);
  auto message = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListNames");
  // The watcher is a child of context_, which is also the receiver of the connection, so
  // destroying the source drops pending replies before they can use `this`; their completion is
  // then not called.
  auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, kCallTimeoutMs), context_.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(), [this, query](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QStringList> reply = *w;
    QStringList players;
    if (!reply.isError())
      for (const QString& name : reply.value())
        if (name.startsWith(kPlayerPrefix)) players << name;
    // Makes the choice between several playing players independent of the order in which the bus
    // lists them.
    players.sort();
    askPlayers(query, players);
  });
}

void MprisNowPlaying::askPlayers(const std::shared_ptr<Query>& query, const QStringList& names) {
  query->answers.resize(static_cast<std::size_t>(names.size()));
  query->remaining = query->answers.size();
  // With no players there is no reply to trigger finish(), so the query ends here with empty info.
  if (query->remaining == 0) return finish(query);
  for (qsizetype i = 0; i < names.size(); ++i) {
    auto message = QDBusMessage::createMethodCall(names[i], "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                                                  "GetAll");
    message << QStringLiteral("org.mpris.MediaPlayer2.Player");
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(message, kCallTimeoutMs), context_.get());
    // The captured index ties a reply to its player whatever the order of arrival: if player 1
    // answers before player 0 and both play, player 0 still wins.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                     [this, query, index = static_cast<std::size_t>(i)](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       QDBusPendingReply<QVariantMap> reply = *w;
                       if (!reply.isError()) {
                         const QVariantMap properties = reply.value();
                         if (properties.value("PlaybackStatus").toString() == QStringLiteral("Playing")) {
                           const auto metadata = fromVariant<QVariantMap>(properties.value("Metadata"));
                           const auto artists = fromVariant<QStringList>(metadata.value("xesam:artist"));
                           NowPlayingInfo info;
                           info.title = text(metadata.value("xesam:title"));
                           if (!artists.isEmpty()) info.artist = artists.first().toStdString();
                           // Set even when title and artist are both missing, so a playing player
                           // without texts still comes before later ones.
                           query->answers[index] = std::move(info);
                         }
                       }
                       if (--query->remaining == 0) finish(query);
                     });
  }
}

void MprisNowPlaying::finish(const std::shared_ptr<Query>& query) {
  NowPlayingInfo info;
  for (auto& answer : query->answers)
    if (answer) {
      info = std::move(*answer);
      break;
    }
  // The completion is moved out of the query, so finish() may run only once for each query.
  queue_.post([completion = std::move(query->completion), info = std::move(info)] { completion(info); });
}

}  // namespace pelorin::nowplaying
