#pragma once
// The program's connection to the session's PipeWire server: a thread loop,
// a context, the core and its registry. It announces the server's objects
// as they come and go, and when the server goes away (killed, restarted) it
// says so and connects again every quarter of a second until the server
// answers.
//
// Every callback of GraphListener runs on the loop's thread with its lock
// held; other threads take ThreadLoop::Lock before touching the connection.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "NodeDescription.h"
#include "pipewire/ThreadLoop.h"

struct pw_context;
struct pw_core;
struct pw_registry;

namespace pelorin::sim::pw {

class GraphListener {
 public:
  virtual ~GraphListener() = default;
  virtual void connected() = 0;
  virtual void globalAdded(std::uint32_t id, const std::string& type, std::uint32_t version,
                           const PropertyMap& props) = 0;
  virtual void globalRemoved(std::uint32_t id) = 0;
  // Every proxy and stream of the lost connection is gone already.
  virtual void disconnected() = 0;
};

class GraphStream;

class ServerConnection {
 public:
  // Connects to the session's server (PIPEWIRE_REMOTE or the default) and
  // waits, at most `timeoutSeconds`, for it to answer; the reason when none
  // does.
  static std::expected<std::unique_ptr<ServerConnection>, std::string> open(double timeoutSeconds);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Starts announcing: everything the registry holds now, then each change.
  void listen(GraphListener& listener);
  // Stops announcing and reconnecting; after it, no callback runs.
  void close();
  // Waits (not on the loop's thread) until the server has answered
  // everything asked of it so far, at most `timeoutSeconds`.
  bool roundTrip(double timeoutSeconds);
  // On the loop's thread: runs `then` there once the server has answered
  // everything asked of it so far (dropped if the connection goes first).
  void afterRoundTrip(std::function<void()> then);

  pipewire::ThreadLoop& loop() { return *loop_; }
  // On the loop's thread or under its lock; null while disconnected.
  pw_core* core() const { return core_; }
  pw_registry* registry() const { return registry_; }
  pw_context* context() const { return context_; }
  bool isConnected() const { return core_ != nullptr; }
  std::string serverVersion() const;
  // How many times a connection was made (1 after open()).
  std::uint64_t connections() const { return connections_; }

  // The streams of this connection (GraphStream registers itself): when the
  // server goes away they are forgotten with it, and their under-runs are
  // logged from here, off the data thread.
  void addStream(GraphStream& stream);
  void removeStream(GraphStream& stream);

 private:
  struct Hooks;
  ServerConnection();
  bool connectLocked(std::string& reason);
  bool roundTripLocked(double timeoutSeconds);
  void openRegistryLocked();
  void dropLocked();
  void lost();
  void retry();
  void scheduleReconnect(double seconds);
  void logUnderruns();

  std::unique_ptr<pipewire::ThreadLoop> loop_;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  std::unique_ptr<Hooks> hooks_;
  GraphListener* listener_ = nullptr;
  std::set<GraphStream*> streams_;
  std::string serverVersion_;
  std::uint64_t connections_ = 0;
  bool closed_ = false;
  bool lost_ = false;
  int pendingSync_ = -1;
  std::map<int, std::function<void()>> afterSync_;
  bool synced_ = false;
};

}  // namespace pelorin::sim::pw
