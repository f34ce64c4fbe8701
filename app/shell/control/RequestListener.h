#pragma once
// The control server's sockets: listens on the loopback interface (IPv4 and
// IPv6), takes one HTTP request per connection, hands it over whole and
// writes back the answer. Every socket is non-blocking and the whole set
// sits behind one descriptor: the owner's event loop watches descriptor()
// and calls process() when it is readable or nextDeadline() has come, so a
// client never holds the thread that runs it.
//
// A request is complete when its head has ended (a blank line, CR LF or bare
// LF) and the body its Content-Length declares has arrived, when the client
// stops sending (end of stream), or when the bytes reach the size limit;
// everything received by then goes to `onRequest`, whose result is the
// whole answer. The connection closes once the answer is out.
//
// Every connection the kernel queues is served; what a crowd may hold is
// bounded instead. A connection whose head has not ended by the head
// deadline gets `onUnfinishedHead`'s answer when it sent anything (closed
// without one when it sent nothing, or when there is no such answer); one
// whose body is still incomplete at the request deadline is closed without
// an answer. A client that goes on sending after its answer is read a
// bounded amount per turn and closed at the answer deadline. When the open connections pass the cap, or the process runs out
// of descriptors, the oldest connection that has sent nothing is closed
// (then the oldest whose request is still incomplete; never the one just
// accepted); a connection whose request is complete is never closed before
// its answer has been written.
//
// One thread: every call on the thread that made it (openConnections()
// excepted). No Qt: the control server drives it from its event loop.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::shell {

class RequestListener {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t maxRequestBytes = 65536;
    Clock::duration headDeadline = std::chrono::milliseconds(1500);
    Clock::duration requestDeadline = std::chrono::seconds(10);
    // For an answer the client does not take, and for the wait for a client
    // to close after an answer while it still had bytes on the way.
    Clock::duration answerDeadline = std::chrono::seconds(5);
    // 0: from the process's descriptor limit (half of it, 64 … 4096).
    std::size_t maxConnections = 0;
  };

  // The whole answer to a complete request (every byte received, up to the
  // size limit).
  using OnRequest = std::function<std::string(std::string request)>;
  // The whole answer to a head that did not end in time.
  using OnUnfinishedHead = std::function<std::string()>;

  RequestListener(OnRequest onRequest, Limits limits, OnUnfinishedHead onUnfinishedHead = {});
  ~RequestListener();
  RequestListener(const RequestListener&) = delete;
  RequestListener& operator=(const RequestListener&) = delete;

  // Listens on 127.0.0.1 and ::1 at `port` (0: one the system picks, the
  // same for both); returns the port. The IPv6 side is left out only when
  // the machine has no IPv6 loopback. Error: the system's description.
  std::expected<std::uint16_t, std::string> listen(std::uint16_t port);
  // Closes the listening sockets; accepted connections finish on their own.
  void stopListening();

  // Readable when process() has something to do.
  int descriptor() const { return epoll_; }
  // Accepts, reads, answers and closes whatever is ready, and closes the
  // connections whose deadline has passed; never waits.
  void process();
  // When process() must run even if nothing becomes ready.
  std::optional<Clock::time_point> nextDeadline() const;

  // Open connections, listening sockets excepted (any thread).
  std::size_t openConnections() const { return openConnections_.load(); }
  std::size_t maxConnections() const { return limits_.maxConnections; }

  // The bytes a request needs before it is complete: head and declared body,
  // or nothing while the head has not ended. Capped at `maxBytes`.
  static std::optional<std::size_t> completeLength(std::string_view received, std::size_t maxBytes);

 private:
  using Id = std::uint64_t;
  enum class Phase { reading, writing, draining };
  struct Connection {
    int fd = -1;
    Phase phase = Phase::reading;
    std::string in;
    std::size_t scanned = 0;            // bytes already searched for the head's end
    std::optional<std::size_t> needed;  // complete length, once the head has ended
    std::string out;
    std::size_t written = 0;
    Clock::time_point accepted;
    std::optional<Clock::time_point> deadline;
    bool registered = false;   // in the epoll set
    std::uint32_t events = 0;  // what epoll watches for it
  };

  void acceptFrom(int listener);
  // Closes the oldest connection that has sent nothing, else the oldest
  // incomplete one, never `spare`; false when there is none.
  bool evictOne(std::optional<Id> spare = std::nullopt);
  void setAccepting(bool accepting);
  void watch(Id id, Connection& c, std::uint32_t events);
  void setDeadline(Id id, Connection& c, std::optional<Clock::time_point> when);
  void read(Id id, Connection& c);
  void answer(Id id, Connection& c);
  void respond(Id id, Connection& c, std::string out);
  void write(Id id, Connection& c);
  void drain(Id id, Connection& c);
  // Its deadline has come.
  void expire(Id id);
  void close(Id id);

  OnRequest onRequest_;
  OnUnfinishedHead onUnfinishedHead_;
  Limits limits_;
  int epoll_ = -1;
  std::vector<int> listeners_;  // -1: a free slot
  bool acceptPaused_ = false;
  std::map<Id, Connection> connections_;  // in the order accepted
  std::set<std::pair<Clock::time_point, Id>> deadlines_;
  Id nextId_;
  std::atomic<std::size_t> openConnections_{0};
};

}  // namespace pelorin::shell
