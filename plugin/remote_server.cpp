/*
 * Serves the remote display over HTTP by replacing the library server's per-socket routine with
 * its own connection loop. The listener thread accepts sockets and hands each to a pool worker,
 * which runs Serve: it registers the connection and answers requests through a bounded
 * ClientStream. A frame thread wakes every frameInterval and builds one shared frame when an event
 * stream is connected or /frame.json was fetched within two seconds, then cuts overdue
 * connections. Frames sit behind frameMutex as a shared pointer with a serial: /events waits on
 * frameChanged for a new serial, while /frame.json reuses a recent frame or builds one. Stop sets
 * the flag, wakes waiters, and keeps stopping the listener and cutting every connection until the
 * listener ends, then joins both threads.
 */
#include "plugin/remote_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <optional>
#include <system_error>
#include <utility>

#include "plugin/remote_page.h"

namespace spectrum {

namespace {

using Clock = std::chrono::steady_clock;

// One accepted connection. The socket is ours until it is unregistered, so cutting it from
// another thread (shutdown) can never hit a descriptor that was closed and reused.
struct Connection {
  // Cut may shut this socket down from another thread, but only Serve closes it, and only after
  // Unregister.
  int fd = -1;
  // Set once when Serve begins; Cut(true) measures the deadline from it.
  Clock::time_point start;
  // Set by the /events handler under connectionMutex; Cut(true) passes over streaming connections.
  bool streaming = false;
  // Marks a connection already shut down, so Cut never shuts it twice.
  bool cut = false;
};

// The connection the current worker thread is serving: the request handlers run on the
// worker's thread, and this is how they mark their connection as an event stream.
thread_local Connection* currentConnection = nullptr;

// Polls the one descriptor until an event in `events` arrives or the timeout is spent, recomputing
// the time left after each EINTR so interruptions never lengthen the wait. A hang-up or error
// counts as ready, so the caller's next recv or send reports it. A negative remainder is clamped
// to 0, which makes the last poll a non-blocking check.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  const auto end = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    const int result = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (result > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (result == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The request side of one connection for the HTTP library: reads are buffered and bounded in
// total, every wait is bounded by a timeout, and writes never raise SIGPIPE.
class ClientStream final : public httplib::Stream {
 public:
  ClientStream(int fd, const RemoteServerLimits& limits) : fd_(fd), limits_(limits) {}

  // True while bytes from the last recv remain unread; is_readable then answers without polling.
  bool Buffered() const { return position_ < filled_; }

  bool is_readable() const override {
    return Buffered() || WaitFor(fd_, POLLIN, limits_.readTimeout);
  }
  bool is_writable() const override { return WaitFor(fd_, POLLOUT, limits_.writeTimeout); }

  // Refills the 4096-byte buffer only when it is empty, so many small reads by the library cost
  // one recv per fill. The total received over the connection's whole life is capped: with a cap
  // of 8192 and 8000 already taken, the next recv asks for at most 192 bytes, and once the cap is
  // reached read returns -1. A recv of 0 (peer closed) returns 0, and any other failure returns
  // -1.
  ssize_t read(char* ptr, size_t size) override {
    if (!Buffered()) {
      if (total_ >= limits_.maxRequestBytes || !is_readable()) return -1;
      const std::size_t room = std::min(sizeof buffer_, limits_.maxRequestBytes - total_);
      ssize_t n = 0;
      do {
        n = ::recv(fd_, buffer_, room, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n < 0 ? -1 : 0;
      total_ += static_cast<std::size_t>(n);
      filled_ = static_cast<std::size_t>(n);
      position_ = 0;
    }
    // May return fewer bytes than `size`; the caller reads again for the rest.
    const std::size_t count = std::min(size, filled_ - position_);
    std::memcpy(ptr, buffer_ + position_, count);
    position_ += count;
    return static_cast<ssize_t>(count);
  }

  // Waits for room, then sends once, so it can return a partial count. MSG_NOSIGNAL turns a closed
  // peer into an error instead of a signal, and a send of zero bytes is reported as -1.
  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? n : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd_; }

 private:
  // Fills ip and port from getpeername or getsockname; they are left empty and 0 when the query
  // fails or the address is not IPv4.
  template <typename Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
      return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(address.sin_port);
  }

  int fd_;
  const RemoteServerLimits& limits_;
  char buffer_[4096];
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  // Bytes received over the whole connection, across all its requests, and never reset.
  std::size_t total_ = 0;
};

// Explains a failed bind by binding again on a throwaway socket and mapping errno. In-use and
// permission errors get their own wording, a bind that now succeeds gets a plain message, and
// other errors append the system's text. An address that does not parse falls back to all
// interfaces.
std::string BindFailureText(const std::string& address, std::int32_t port) {
  const std::string portText = std::to_string(port);
  int error = 0;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
  } else {
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = INADDR_ANY;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) error = errno;
    ::close(fd);
  }
  if (error == EADDRINUSE) return "Port " + portText + " is already in use by another program";
  if (error == EACCES) return "Port " + portText + " may not be opened by this program";
  if (error == 0) return "Could not open port " + portText;
  return "Could not open port " + portText + ": " + std::generic_category().message(error);
}

}  // namespace

// The HTTP side: the library's server with our own connection handling, the registry of open
// connections, and the shared frame.
struct RemoteServer::Engine {
  // Subclasses the library server only to route each accepted socket to Engine::Serve and to let
  // it call process_request.
  class Listener final : public httplib::Server {
   public:
    explicit Listener(Engine& engine) : engine_(engine) {}

    // Worker thread: one request of a connection.
    bool Handle(httplib::Stream& stream, bool last, bool& closed) {
      // Parses and answers one request from `stream`; `closed` reports whether the connection is
      // to end after it.
      return process_request(stream, last, closed, nullptr);
    }

   private:
    // Worker thread: one connection, start to end.
    bool process_and_close_socket(socket_t sock) override { return engine_.Serve(sock); }
    Engine& engine_;
  };

  Engine(RemoteServer& owner, FrameSource source, const RemoteServerLimits& limits)
      : owner(owner), source(std::move(source)), limits(limits), http(*this) {}

  bool Serve(int fd);
  std::optional<std::list<Connection>::iterator> Register(const Connection& connection);
  void Unregister(std::list<Connection>::iterator it);
  // Shuts every connection (or only those past their deadline) down; their workers see the
  // end of the stream at once and close them.
  void Cut(bool overdueOnly);

  // Any thread: the frame of this tick, built now when none is recent.
  std::shared_ptr<const std::string> CurrentFrame();
  // Frame thread: builds and shares one frame.
  void BuildFrame();
  // Worker thread: the first frame newer than `serial`; none when stopping or after a while.
  std::shared_ptr<const std::string> NextFrame(std::uint64_t& serial);
  void WakeAll();

  RemoteServer& owner;
  FrameSource source;
  // Refers to RemoteServer::limits, which is initialised before the engine is created.
  const RemoteServerLimits& limits;
  Listener http;
  // Set by the listener thread once listen_after_bind returns; Stop loops until it is true.
  std::atomic<bool> listenerDone{false};

  std::mutex connectionMutex;
  std::list<Connection> connections;  // guarded by connectionMutex

  // Held across the whole build, so the frame thread and /frame.json workers never call the source
  // at once; frameMutex is taken only to publish.
  std::mutex buildMutex;  // one frame built at a time
  std::mutex frameMutex;
  std::condition_variable frameChanged;
  std::shared_ptr<const std::string> frame;  // guarded by frameMutex
  // Advanced on each published frame; event streams compare it with the serial they last sent.
  std::uint64_t frameSerial = 0;             // guarded by frameMutex
  Clock::time_point frameTime;               // guarded by frameMutex
  // A raw steady-clock count; 0 means never fetched, which RunFrames treats as no recent fetch.
  std::atomic<std::int64_t> lastFetch{0};    // steady ns of the last /frame.json request
};

// Appends the connection and points currentConnection at the stored element, whose address stays
// valid until it is erased because std::list never moves its nodes. Returns the iterator that
// Serve later hands to Unregister.
std::optional<std::list<Connection>::iterator> RemoteServer::Engine::Register(
    const Connection& connection) {
  std::lock_guard<std::mutex> lock(connectionMutex);
  // Checked under the mutex that Stop's cut also takes: a connection either is cut or sees
  // the stop flag here.
  if (owner.stop.load()) return std::nullopt;
  connections.push_back(connection);
  currentConnection = &connections.back();
  return std::prev(connections.end());
}

void RemoteServer::Engine::Unregister(std::list<Connection>::iterator it) {
  std::lock_guard<std::mutex> lock(connectionMutex);
  connections.erase(it);
}

// Shutting a socket down instead of closing it leaves the descriptor owned by its worker, which
// then sees end of stream or a failed write and returns through Serve. With overdueOnly, event
// streams and connections younger than the deadline are left alone: with a 2000 ms deadline, a
// non-streaming connection opened 2100 ms ago is cut.
void RemoteServer::Engine::Cut(bool overdueOnly) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> lock(connectionMutex);
  for (Connection& c : connections) {
    if (c.cut) continue;
    if (overdueOnly && (c.streaming || now - c.start < limits.requestDeadline)) continue;
    ::shutdown(c.fd, SHUT_RDWR);
    c.cut = true;
  }
}

// Runs on a pool worker for one accepted socket. It marks the socket close-on-exec, disables Nagle
// so small frames leave at once, registers it, and answers at most 100 requests. It stops when no
// further request becomes readable in time, a request fails, the library asks to close, or stop is
// set. Shutdown and close happen on every path, including when Register refuses during a stop.
bool RemoteServer::Engine::Serve(int fd) {
  // Names each pool thread once, because the thread_local initialiser runs only on a thread's
  // first call.
  thread_local const bool named = (::pthread_setname_np(::pthread_self(), "remote-client"), true);
  (void)named;
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Connection connection{fd, Clock::now()};
  bool ok = false;
  if (const auto it = Register(connection)) {
    ClientStream stream(fd, limits);
    try {
      for (int requests = 0; requests < 100 && !owner.stop.load(); ++requests) {
        if (!stream.is_readable()) break;
        bool closed = false;
        // The hundredth request (requests == 99) is passed as last, so the connection ends after
        // it.
        ok = http.Handle(stream, requests == 99, closed);
        if (!ok || closed) break;
      }
    } catch (...) {
      ok = false;  // nothing leaves a worker thread
    }
    // Cleared before Unregister erases the element it points to.
    currentConnection = nullptr;
    Unregister(*it);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  return ok;
}

// Taking and releasing frameMutex before notifying means a waiter that checked stop just before
// Stop set it is already waiting, so the notification is not lost.
void RemoteServer::Engine::WakeAll() {
  { std::lock_guard<std::mutex> lock(frameMutex); }
  frameChanged.notify_all();
}

// Calls the source with the current port outside frameMutex, so a slow source never blocks readers
// of the previous frame. It then swaps in the new frame, advances the serial and time, and wakes
// every waiting stream.
void RemoteServer::Engine::BuildFrame() {
  std::lock_guard<std::mutex> build(buildMutex);
  std::shared_ptr<const std::string> built;
  try {
    built = std::make_shared<const std::string>(source(owner.port.load()));
  } catch (...) {
    return;  // a frame that cannot be built is skipped; the next tick tries again
  }
  {
    std::lock_guard<std::mutex> lock(frameMutex);
    frame = std::move(built);
    ++frameSerial;
    frameTime = Clock::now();
  }
  frameChanged.notify_all();
}

// Records the fetch time so RunFrames keeps building, then reuses the shared frame if it is at
// most two intervals old and otherwise builds one here. With a 50 ms interval, a frame 90 ms old
// is reused and one 120 ms old triggers a build. If the build throws, the older frame is returned,
// or null when none was ever built, which the handler answers with 503.
std::shared_ptr<const std::string> RemoteServer::Engine::CurrentFrame() {
  lastFetch.store(Clock::now().time_since_epoch().count());
  const auto fresh = [this] {
    std::lock_guard<std::mutex> lock(frameMutex);
    return frame && Clock::now() - frameTime <= 2 * limits.frameInterval
               ? frame
               : std::shared_ptr<const std::string>{};
  };
  if (auto current = fresh()) return current;
  BuildFrame();
  std::lock_guard<std::mutex> lock(frameMutex);
  return frame;
}

// Waits up to ten intervals (500 ms at the default 50) for a serial other than the one last sent,
// and returns null on stop or timeout. Because `serial` is updated here, each frame reaches a
// stream at most once; frames published between two waits are skipped, never queued.
std::shared_ptr<const std::string> RemoteServer::Engine::NextFrame(std::uint64_t& serial) {
  std::unique_lock<std::mutex> lock(frameMutex);
  frameChanged.wait_for(lock, 10 * limits.frameInterval,
                        [&] { return owner.stop.load() || (frame && frameSerial != serial); });
  if (owner.stop.load() || !frame || frameSerial == serial) return {};
  serial = frameSerial;
  return frame;
}

RemoteServer::RemoteServer(std::int32_t requestedPort, FrameSource source,
                           RemoteServerLimits chosenLimits)
    : limits(std::move(chosenLimits)),
      engine(std::make_unique<Engine>(*this, std::move(source), limits)) {
  httplib::Server& http = engine->http;
  // Always at least one worker, even when the limit is zero or negative; the pool size caps
  // requests served at once, event streams included.
  const std::size_t workers = static_cast<std::size_t>(std::max(limits.workers, 1));
  http.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  http.set_address_family(AF_INET);
  http.set_socket_options([](socket_t sock) {
    const int one = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  // Request bodies are capped at 1024 bytes; every route here is a GET.
  http.set_payload_max_length(1024);
  http.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});

  Engine* e = engine.get();
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                   "connect-src 'self'; img-src 'self' data:");
    res.set_content(std::string(RemotePage()), "text/html; charset=utf-8");
  });
  // Route patterns are regular expressions, hence the escaped dot.
  http.Get("/frame\\.json", [e](const httplib::Request&, httplib::Response& res) {
    const auto frame = e->CurrentFrame();
    if (!frame) {
      res.status = 503;
      res.set_content("No frame\n", "text/plain");
      return;
    }
    res.set_content(*frame, "application/json");
  });
  http.Get("/events", [this, e](const httplib::Request&, httplib::Response& res) {
    // Reserves a client slot with compare-and-swap so concurrent requests cannot push the count
    // past maxClients. With a maximum of 8 and a count of 7, two racing requests both read 7; one
    // swaps in 8, and the other retries, sees 8 and gets 503.
    std::int32_t current = clients.load();
    do {
      if (current >= limits.maxClients || stop.load()) {
        res.status = 503;
        res.set_header("Retry-After", "5");
        res.set_content("Too many clients\n", "text/plain");
        return;
      }
    } while (!clients.compare_exchange_weak(current, current + 1));
    // Marking the connection as streaming keeps Cut(true) from ending it at the deadline.
    if (Connection* connection = currentConnection) {
      std::lock_guard<std::mutex> lock(e->connectionMutex);
      connection->streaming = true;
    }
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, e, serial = std::uint64_t{0}, greeted = false](std::size_t,
                                                              httplib::DataSink& sink) mutable {
          // The first call only sends the reconnect delay for the browser's event source, before
          // any frame.
          if (!greeted) {
            greeted = true;
            static constexpr char kRetry[] = "retry: 2000\n\n";
            return sink.write(kRetry, sizeof kRetry - 1);
          }
          const auto frame = e->NextFrame(serial);
          // Checked after the wait, so a stream ends as soon as Stop wakes it.
          if (stop.load()) return false;
          // A comment line when no frame came keeps the check that the client is still there.
          if (!frame) return sink.write(":\n\n", 3);
          std::string event;
          event.reserve(frame->size() + 8);
          event += "data: ";
          event += *frame;
          event += "\n\n";
          return sink.write(event.data(), event.size());
        },
        [this](bool) { clients.fetch_sub(1); });
  });
  // Gives empty error responses, such as 404 for unknown paths, a short plain-text body.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      res.set_content(res.status == 404 ? "Not found\n" : "Error\n", "text/plain");
  });
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("Error\n", "text/plain");
      });

  // A requested port of 0 lets the system choose one, and bind_to_any_port returns the chosen
  // port.
  int bound = 0;
  if (requestedPort == 0) {
    bound = http.bind_to_any_port(limits.bindAddress);
  } else if (http.bind_to_port(limits.bindAddress, requestedPort)) {
    bound = requestedPort;
  }
  // On failure no thread is started, so port stays 0 and Stop has nothing to join.
  if (bound <= 0) {
    SetStatus(BindFailureText(limits.bindAddress, requestedPort));
    return;
  }
  port.store(bound);
  SetStatus("Serving on port " + std::to_string(bound));
  // Exceptions from the listener are swallowed, so the thread always sets listenerDone, which Stop
  // waits for.
  thread = std::thread([e] {
    ::pthread_setname_np(::pthread_self(), "remote-listen");
    try {
      e->http.listen_after_bind();
    } catch (...) {
    }
    e->listenerDone.store(true);
  });
  frameThread = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "remote-frames");
    RunFrames();
  });
}

RemoteServer::~RemoteServer() { Stop(); }

// A second call finds no joinable threads and only stores the flags again.
void RemoteServer::Stop() {
  stop.store(true);
  if (engine) {
    engine->WakeAll();
    if (thread.joinable()) {
      // The listener hears stop() only once its loop runs, so it is asked until it has ended;
      // meanwhile every open connection is cut so that its worker returns at once.
      while (!engine->listenerDone.load()) {
        engine->http.stop();
        engine->Cut(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      thread.join();
    }
    // The frame thread sees stop at its next wait, which WakeAll has already notified.
    if (frameThread.joinable()) frameThread.join();
  }
  port.store(0);
  clients.store(0);
}

std::string RemoteServer::StatusText() const {
  std::lock_guard<std::mutex> lock(statusMutex);
  return statusText;
}

void RemoteServer::SetStatus(std::string text) {
  std::lock_guard<std::mutex> lock(statusMutex);
  statusText = std::move(text);
}

// Keeps a fixed schedule by advancing `next` one interval each turn instead of sleeping from now,
// so build time does not slow the rate. When more than four intervals late, for example 250 ms
// behind at 50 ms, it resets to now rather than building a burst. Frames are built only while an
// event stream is connected or a /frame.json fetch came within two seconds; overdue connections
// are cut on every tick either way.
void RemoteServer::RunFrames() {
  auto next = Clock::now();
  while (!stop.load()) {
    next += limits.frameInterval;
    {
      std::unique_lock<std::mutex> lock(engine->frameMutex);
      // BuildFrame notifies the same condition, but the predicate only watches stop, so those
      // wakeups resume the wait until `next`.
      engine->frameChanged.wait_until(lock, next, [this] { return stop.load(); });
    }
    if (stop.load()) break;
    const auto now = Clock::now();
    if (now > next + 4 * limits.frameInterval) next = now;  // fell behind: no burst of catch-up
    const std::int64_t fetched = engine->lastFetch.load();
    const bool fetchedLately =
        fetched != 0 &&
        now.time_since_epoch().count() - fetched <
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(2)).count();
    if (clients.load() > 0 || fetchedLately) engine->BuildFrame();
    engine->Cut(true);
  }
}

// Reads at most 255 bytes so the zeroed last byte always terminates the text; a name without a dot
// is returned whole.
std::string RemoteServer::HostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, 255) != 0) return {};
  std::string name(buffer, ::strnlen(buffer, 255));
  return name.substr(0, name.find('.'));
}

// Connects a datagram socket to a fixed remote address and reads back the local address the system
// chose for it. Failure to connect or an unspecified local address gives an empty string.
std::string RemoteServer::LocalAddress() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string result;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(53);
  ::inet_pton(AF_INET, "192.0.2.1", &remote.sin_addr);
  // Connecting a datagram socket sends nothing: it only picks the outgoing interface.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    char text[INET_ADDRSTRLEN] = {};
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY) &&
        ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
      result = text;
  }
  ::close(fd);
  return result;
}

std::string RemoteServer::LocalName() {
  char buffer[256] = {};
  if (::gethostname(buffer, 255) != 0) return {};
  return LocalNameOf(std::string(buffer, ::strnlen(buffer, 255)));
}

// A name already ending in .local is returned as is if something precedes the suffix (size 7 or
// more). Otherwise its first label must be non-empty and made only of letters, digits and hyphens.
// For example, "studio.lan" gives "studio.local", while "my_pc" and ".local" give empty.
std::string RemoteServer::LocalNameOf(const std::string& hostName) {
  constexpr std::string_view kSuffix = ".local";
  if (hostName.empty()) return {};
  if (hostName.size() >= 7 &&
      hostName.compare(hostName.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    return hostName;
  const std::string name = hostName.substr(0, hostName.find('.'));
  if (name.empty()) return {};
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return {};
  }
  return name + std::string(kSuffix);
}

}  // namespace spectrum
