#include "plugin/remote/remote_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "plugin/remote/remote_page.h"

namespace spectrum {

namespace {

using Clock = std::chrono::steady_clock;

// Requests answered on one kept-alive connection before it is closed.
constexpr std::int32_t kMaxAnswers = 100;
// Connections taken from the listening socket in one round, so that a flood of new ones never
// starves the reading of those already open.
constexpr int kAcceptsPerRound = 64;
// Time new connections wait in the kernel's queue while ours is full of requests that wait
// for a worker.
constexpr auto kFullQueuePause = std::chrono::milliseconds(10);
// The path of the event streams (as a route, a pattern that matches only itself).
constexpr char kEvents[] = "/events";

// One open connection. Between accept and close it is in exactly one hand: the listener's
// while it waits for a request head (or for a worker), a worker's while it is answered. Its
// socket is closed only after it left the list, so cutting it from another thread (shutdown,
// under the list's mutex) never hits a descriptor that was closed and reused.
struct Connection {
  enum class Phase { kWaiting, kReady, kAnswering };
  int fd = -1;
  std::uint32_t address = 0;  // the client's IPv4 address
  Clock::time_point accepted;
  Clock::time_point since;  // start of the wait for the current request head
  // The listener's poll looked at its socket since it began to wait for its current request.
  // Until then it seems to have sent nothing even when its request already waits in the
  // kernel, so it is never the one dropped to make room.
  bool polled = false;
  std::string received;  // bytes read and not yet answered
  std::int32_t answered = 0;
  Phase phase = Phase::kWaiting;
  bool streaming = false;
};
using Connections = std::list<Connection>;

// The connection the current worker thread is answering: the request handlers run on the
// worker's thread, and this is how they mark their connection as an event stream.
thread_local Connection* currentConnection = nullptr;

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

bool HeadComplete(const std::string& received) {
  return received.find("\r\n\r\n") != std::string::npos;
}

// Nothing served needs byte ranges, and the library would build every range asked for in
// memory, thousands of overlapping ones included, and before that parse the list at a cost of
// megabytes: the Range lines of the head at the front of `received` go before it sees them.
void DropRangeLines(std::string& received) {
  const std::size_t headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string::npos) return;
  std::size_t end = headEnd + 2;             // the blank line
  std::size_t at = received.find('\n') + 1;  // past the request line
  while (at < end) {
    const std::size_t next = received.find('\n', at) + 1;
    constexpr std::string_view kName = "range";
    if (received.find(':', at) == at + kName.size() &&
        ::strncasecmp(received.data() + at, kName.data(), kName.size()) == 0) {
      received.erase(at, next - at);
      end -= next - at;
    } else {
      at = next;
    }
  }
}

// Nothing served takes a body. Left unread, its bytes would be taken for a request of their
// own, one that whatever stands between the client and us never saw.
bool CarriesBody(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return true;
  const std::size_t lengths = request.get_header_value_count("Content-Length");
  for (std::size_t i = 0; i < lengths; ++i) {
    if (request.get_header_value("Content-Length", i) != "0") return true;
  }
  return false;
}

// One request of a connection for the HTTP library. Its head arrived whole before the
// connection was handed to a worker, so reading never waits: the request is what was received.
// Writes wait a bounded time for room, never raise SIGPIPE, and fail once the client has taken
// nothing for the stall limit.
class ClientStream final : public httplib::Stream {
 public:
  ClientStream(int socketFd, const std::string& request, const RemoteServerLimits& serverLimits)
      : fd(socketFd), received(request), limits(serverLimits), lastTaken(Clock::now()) {}

  std::size_t Consumed() const { return position; }

  bool is_readable() const override { return position < received.size(); }
  bool is_writable() const override { return WaitFor(fd, POLLOUT, limits.writeTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    const std::size_t count = std::min(size, received.size() - position);
    std::memcpy(ptr, received.data() + position, count);
    position += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (Stalled()) return -1;
    for (;;) {
      const ssize_t n = ::send(fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        written += n;
        return n;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && is_writable()) continue;
      return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return fd; }

 private:
  // The kernel's count of bytes sent but not yet acknowledged tells whether the client still
  // takes what it is sent; the bytes merely written would not, as the buffers hold many seconds
  // of frames.
  bool Stalled() {
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0) return false;
    const auto now = Clock::now();
    const std::int64_t taken = written - queued;
    if (queued == 0 || taken != takenBytes) {
      takenBytes = taken;
      lastTaken = now;
      return false;
    }
    return now - lastTaken >= limits.stallTimeout;
  }

  template <typename Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (query(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET)
      return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(address.sin_port);
  }

  int fd;
  const std::string& received;
  const RemoteServerLimits& limits;
  std::size_t position = 0;
  std::int64_t written = 0;
  std::int64_t takenBytes = 0;
  Clock::time_point lastTaken;
};

std::string BindFailureText(int error, std::int32_t port) {
  const std::string portText = std::to_string(port);
  if (error == EADDRINUSE) return "Port " + portText + " is already in use by another program";
  if (error == EACCES) return "Port " + portText + " may not be opened by this program";
  if (error == 0) return "Could not open port " + portText;
  return "Could not open port " + portText + ": " + std::generic_category().message(error);
}

// A listening socket on the address and port (0: any free one); the error number on failure.
struct Listening {
  int fd = -1;
  std::int32_t port = 0;
  int error = 0;
};
Listening Listen(const std::string& address, std::int32_t port) {
  Listening result;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = INADDR_ANY;
  socklen_t length = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    result.error = errno;
    ::close(fd);
    return result;
  }
  result.fd = fd;
  result.port = ntohs(a.sin_port);
  return result;
}

std::string Seconds(std::chrono::milliseconds interval) {
  return std::to_string(std::max<std::int64_t>((interval.count() + 999) / 1000, 1)) + " s";
}

}  // namespace

// The HTTP side: our own listener that gathers request heads, the workers that answer them
// through the library, and the shared frame. The library's own accept loop hands each socket to
// a worker before a byte has arrived and queues the rest without bound, so an idle client would
// hold a worker for its whole read timeout: the listener keeps such clients off the workers.
struct RemoteServer::Engine {
  class Http final : public httplib::Server {
   public:
    // Worker thread: one request of a connection. `closed` tells whether the connection ends
    // with this answer.
    bool Handle(httplib::Stream& stream, bool last, bool& closed) {
      bool ends = false;
      const bool written = process_request(stream, last, closed, [&](httplib::Request& request) {
        // Whatever the library still took for ranges goes too: the whole answer is sent.
        request.ranges.clear();
        // A body, refused by the pre-routing handler, is never read; an older client's stream
        // ends only with the connection. The answer says so.
        ends = CarriesBody(request) || (request.version == "HTTP/1.0" && request.path == kEvents);
        if (ends) {
          request.headers.erase("Connection");
          request.headers.emplace("Connection", "close");
        }
      });
      closed = closed || ends;
      return written;
    }
    // The library ends every chunked response (the event streams) once its server socket is
    // gone: the listening socket stands for it while we serve, none once we stop.
    void SetServing(int fd) { svr_sock_ = fd; }
  };

  Engine(RemoteServer& owner, FrameSource source, const RemoteServerLimits& limits)
      : owner(owner),
        source(std::move(source)),
        limits(limits),
        wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~Engine() {
    if (wakeFd >= 0) ::close(wakeFd);
  }

  // Listener thread (and the constructor before it starts): opens the port; the status says
  // how it went.
  bool TryListen();
  void RunListener();
  // Listener thread, under mutex: one read of a waiting connection.
  void Receive(Connections::iterator it);
  // Listener thread, under mutex: whether the queue has room for one more connection, made by
  // dropping one when it is full. Sets `afterPoll` when room can be made once the connections
  // that were never polled have been.
  bool MakeRoom(bool& afterPoll);
  // Listener thread, under mutex: takes a new connection, making room among its address's own.
  void Admit(int fd, std::uint32_t address);
  // Listener thread, under mutex: drops the waiting connection (of one address when given)
  // accepted first among those polled at least once; false when there is none.
  bool DropOldestWaiting(std::optional<std::uint32_t> address);
  // Listener thread, under mutex: accepts what the kernel has queued, as far as there is room;
  // pauses accepting for a while when there is none.
  void AcceptNew(Clock::time_point now, Clock::time_point& acceptPausedUntil);
  // Listener thread, under mutex: closes the connections that waited too long for a request.
  void CloseOverdue(Clock::time_point now);
  // Under mutex: closes every connection `which` picks.
  template <typename Which>
  void CloseWhere(Which which);
  // Under mutex.
  void MakeReady(Connections::iterator it);
  void Close(Connections::iterator it);
  void WakeListener();

  void RunWorker();
  // Worker thread: one request of a connection, which then waits for its next one or closes.
  void Answer(Connections::iterator it);

  // Constructor, before any thread starts: the page, the frame and the event stream.
  void Route();
  // Constructor: the worker threads, as many as the limits allow (at least one).
  void StartWorkers();

  // Worker thread: takes a client of the event stream when there is room for one more.
  void AnswerEvents(const httplib::Request& req, httplib::Response& res);

  // Any thread: ends the listener, the workers and every stream; their threads still need joining.
  void Halt();

  // Any thread: the frame of this tick, built now when none is recent.
  std::shared_ptr<const std::string> CurrentFrame();
  // Frame thread: builds and shares one frame.
  void BuildFrame();
  // Worker thread: the first frame newer than `serial`; none when stopping or after a while.
  std::shared_ptr<const std::string> NextFrame(std::uint64_t& serial);
  void WakeAll();

  RemoteServer& owner;
  FrameSource source;
  const RemoteServerLimits& limits;
  Http http;
  std::int32_t requestedPort = 0;
  int listenFd = -1;  // listener thread (the constructor before it starts)
  const int wakeFd;
  std::vector<std::thread> workers;

  std::mutex mutex;
  std::condition_variable workReady;
  Connections connections;                  // guarded by mutex
  std::deque<Connections::iterator> ready;  // guarded by mutex

  std::mutex buildMutex;  // one frame built at a time
  std::mutex frameMutex;
  std::condition_variable frameChanged;
  std::shared_ptr<const std::string> frame;  // guarded by frameMutex
  std::uint64_t frameSerial = 0;             // guarded by frameMutex
  Clock::time_point frameTime;               // guarded by frameMutex
  std::atomic<std::int64_t> lastFetch{0};    // steady ns of the last /frame.json request
};

bool RemoteServer::Engine::TryListen() {
  const Listening opened = Listen(limits.bindAddress, requestedPort);
  if (opened.fd < 0) {
    owner.SetStatus(BindFailureText(opened.error, requestedPort) + "; trying again every " +
                    Seconds(limits.bindRetry));
    return false;
  }
  listenFd = opened.fd;
  http.SetServing(opened.fd);
  owner.port.store(opened.port);
  owner.SetStatus("Serving on port " + std::to_string(opened.port));
  return true;
}

void RemoteServer::Engine::WakeListener() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void RemoteServer::Engine::Close(Connections::iterator it) {
  const int fd = it->fd;
  connections.erase(it);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

void RemoteServer::Engine::MakeReady(Connections::iterator it) {
  it->phase = Connection::Phase::kReady;
  ready.push_back(it);
  workReady.notify_one();
}

void RemoteServer::Engine::Receive(Connections::iterator it) {
  char chunk[4096];
  const std::size_t room = std::min(sizeof chunk, limits.maxHeadBytes - it->received.size());
  ssize_t n = 0;
  do {
    n = ::recv(it->fd, chunk, room, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    Close(it);
    return;
  }
  it->received.append(chunk, static_cast<std::size_t>(n));
  if (HeadComplete(it->received)) {
    MakeReady(it);
  } else if (it->received.size() >= limits.maxHeadBytes) {
    Close(it);
  }
}

// Accept order, not the bytes seen: a viewer's connection is the newest and sends its request
// at once, while an idle or trickling one has waited longest; that it has sent nothing yet
// may only mean its request is still on its way.
bool RemoteServer::Engine::DropOldestWaiting(std::optional<std::uint32_t> address) {
  std::optional<Connections::iterator> oldest;
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (it->phase != Connection::Phase::kWaiting || !it->polled ||
        (address && it->address != *address))
      continue;
    if (!oldest || it->accepted < (*oldest)->accepted) oldest = it;
  }
  if (!oldest) return false;
  Close(*oldest);
  return true;
}

bool RemoteServer::Engine::MakeRoom(bool& afterPoll) {
  std::int32_t waiting = 0;
  afterPoll = false;
  for (const Connection& c : connections) {
    if (c.phase == Connection::Phase::kAnswering) continue;
    ++waiting;
    if (c.phase == Connection::Phase::kWaiting && !c.polled) afterPoll = true;
  }
  return waiting < limits.maxWaiting || DropOldestWaiting(std::nullopt);
}

void RemoteServer::Engine::Admit(int fd, std::uint32_t address) {
  std::int32_t sameAddress = 0;
  for (const Connection& c : connections) {
    if (c.address == address && !c.streaming) ++sameAddress;
  }
  // An address whose own connections are all new or being answered loses the newest.
  if (sameAddress >= limits.maxPerAddress && !DropOldestWaiting(address)) {
    ::close(fd);
    return;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  Connection& c = connections.emplace_back();
  c.fd = fd;
  c.address = address;
  c.accepted = c.since = Clock::now();
}

void RemoteServer::Engine::RunListener() {
  auto nextListen = Clock::now() + limits.bindRetry;
  auto acceptPausedUntil = Clock::now();
  std::vector<pollfd> polled;
  std::vector<Connections::iterator> polledConnections;
  while (!owner.stop.load()) {
    auto now = Clock::now();
    if (listenFd < 0 && now >= nextListen) {
      TryListen();
      nextListen = now + limits.bindRetry;
    }
    polled.assign(1, pollfd{wakeFd, POLLIN, 0});
    const bool accepting = listenFd >= 0 && now >= acceptPausedUntil;
    if (accepting) polled.push_back(pollfd{listenFd, POLLIN, 0});
    const std::size_t first = polled.size();
    auto wakeAt = listenFd < 0 ? nextListen
                  : accepting  ? now + std::chrono::seconds(1)
                               : acceptPausedUntil;
    polledConnections.clear();
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it->phase != Connection::Phase::kWaiting) continue;
        polled.push_back(pollfd{it->fd, POLLIN, 0});
        polledConnections.push_back(it);
        wakeAt = std::min(wakeAt, it->since + limits.headDeadline);
      }
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now);
    if (::poll(polled.data(), polled.size(),
               static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 60000))) < 0 &&
        errno != EINTR)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (polled[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
    }
    if (owner.stop.load()) break;

    std::lock_guard<std::mutex> lock(mutex);
    // Only the listener closes waiting connections, so every polled one is still there.
    for (std::size_t i = 0; i < polledConnections.size(); ++i) {
      polledConnections[i]->polled = true;
      if (polled[first + i].revents != 0) Receive(polledConnections[i]);
    }
    now = Clock::now();
    if (accepting && (polled[1].revents & POLLIN)) AcceptNew(now, acceptPausedUntil);
    CloseOverdue(now);
  }

  std::lock_guard<std::mutex> lock(mutex);
  ready.clear();
  CloseWhere([](const Connection& c) { return c.phase != Connection::Phase::kAnswering; });
  if (listenFd >= 0) ::close(listenFd);
  listenFd = -1;
}

void RemoteServer::Engine::AcceptNew(Clock::time_point now, Clock::time_point& acceptPausedUntil) {
  for (int i = 0; i < kAcceptsPerRound; ++i) {
    // A full queue whose connections were all accepted a moment ago leaves the new ones in
    // the kernel's queue until the next poll has read them; one full of requests waiting
    // for a worker, a while longer.
    bool afterPoll = false;
    if (!MakeRoom(afterPoll)) {
      if (!afterPoll) acceptPausedUntil = now + kFullQueuePause;
      break;
    }
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd, peer.sin_addr.s_addr);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    // Out of descriptors: an idle connection gives its own up; with none, the new ones wait.
    if ((errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) &&
        DropOldestWaiting(std::nullopt))
      continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      acceptPausedUntil = now + std::chrono::milliseconds(100);
    break;
  }
}

void RemoteServer::Engine::CloseOverdue(Clock::time_point now) {
  CloseWhere([&](const Connection& c) {
    return c.phase == Connection::Phase::kWaiting && now - c.since >= limits.headDeadline;
  });
}

template <typename Which>
void RemoteServer::Engine::CloseWhere(Which which) {
  for (auto it = connections.begin(); it != connections.end();) {
    const auto next = std::next(it);
    if (which(*it)) Close(it);
    it = next;
  }
}

void RemoteServer::Engine::RunWorker() {
  for (;;) {
    Connections::iterator it;
    {
      std::unique_lock<std::mutex> lock(mutex);
      workReady.wait(lock, [this] { return owner.stop.load() || !ready.empty(); });
      // Connections still waiting for a worker are the listener's to close.
      if (owner.stop.load()) return;
      it = ready.front();
      ready.pop_front();
      it->phase = Connection::Phase::kAnswering;
    }
    Answer(it);
  }
}

void RemoteServer::Engine::Answer(Connections::iterator it) {
  bool keep = false;
  currentConnection = &*it;
  {
    DropRangeLines(it->received);
    ClientStream stream(it->fd, it->received, limits);
    try {
      bool closed = false;
      keep = http.Handle(stream, ++it->answered >= kMaxAnswers, closed) && !closed;
    } catch (...) {
      keep = false;  // nothing leaves a worker thread
    }
    it->received.erase(0, stream.Consumed());
  }
  currentConnection = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (!keep || it->streaming || owner.stop.load()) {
    Close(it);
    return;
  }
  it->since = Clock::now();
  if (HeadComplete(it->received)) {
    MakeReady(it);
  } else {
    // Its next request may be on its way already.
    it->polled = false;
    it->phase = Connection::Phase::kWaiting;
    WakeListener();
  }
}

void RemoteServer::Engine::Halt() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    http.SetServing(INVALID_SOCKET);
    // Checked under this mutex by a worker before it takes a connection: it is either cut here
    // or never answered.
    for (const Connection& c : connections) {
      if (c.phase == Connection::Phase::kAnswering) ::shutdown(c.fd, SHUT_RDWR);
    }
  }
  workReady.notify_all();
  WakeListener();
  WakeAll();
}

void RemoteServer::Engine::WakeAll() {
  { std::lock_guard<std::mutex> lock(frameMutex); }
  frameChanged.notify_all();
}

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

std::shared_ptr<const std::string> RemoteServer::Engine::NextFrame(std::uint64_t& serial) {
  std::unique_lock<std::mutex> lock(frameMutex);
  frameChanged.wait_for(lock, 10 * limits.frameInterval,
                        [&] { return owner.stop.load() || (frame && frameSerial != serial); });
  if (owner.stop.load() || !frame || frameSerial == serial) return {};
  serial = frameSerial;
  return frame;
}

void RemoteServer::Engine::AnswerEvents(const httplib::Request& req, httplib::Response& res) {
  std::int32_t current = owner.clients.load();
  do {
    if (current >= limits.maxClients || owner.stop.load()) {
      res.status = 503;
      res.set_header("Retry-After", "5");
      res.set_content("Too many clients\n", "text/plain");
      return;
    }
  } while (!owner.clients.compare_exchange_weak(current, current + 1));
  if (Connection* connection = currentConnection) {
    std::lock_guard<std::mutex> lock(mutex);
    connection->streaming = true;
  }
  auto provider = [this, serial = std::uint64_t{0}, greeted = false](
                      std::size_t, httplib::DataSink& sink) mutable {
    if (!greeted) {
      greeted = true;
      static constexpr char kRetry[] = "retry: 2000\n\n";
      return sink.write(kRetry, sizeof kRetry - 1);
    }
    const auto frame = NextFrame(serial);
    if (owner.stop.load()) return false;
    // A comment line when no frame came keeps the check that the client is still there.
    if (!frame) return sink.write(":\n\n", 3);
    std::string event;
    event.reserve(frame->size() + 8);
    event += "data: ";
    event += *frame;
    event += "\n\n";
    return sink.write(event.data(), event.size());
  };
  const auto release = [this](bool) { owner.clients.fetch_sub(1); };
  // A client of the older protocol cannot read chunks: its stream ends with the connection.
  if (req.version == "HTTP/1.0") {
    res.set_content_provider("text/event-stream", std::move(provider), release);
  } else {
    res.set_chunked_content_provider("text/event-stream", std::move(provider), release);
  }
}

namespace {

// What every answer carries and what the listener allows a connection; the answers to a request
// with a body, to one that matched no route and to a handler that threw.
void SetAnswerRules(httplib::Server& http, const RemoteServerLimits& limits) {
  // What the listener allows a kept-alive connection, as the response announces it.
  http.set_keep_alive_timeout(std::max<std::int64_t>(
      std::chrono::ceil<std::chrono::seconds>(limits.headDeadline).count(), 1));
  http.set_keep_alive_max_count(kMaxAnswers);
  http.set_payload_max_length(1024);
  http.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!CarriesBody(req)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 400;
    res.set_content("A request here carries no body\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      res.set_content(res.status == 404 ? "Not found\n" : "Error\n", "text/plain");
  });
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("Error\n", "text/plain");
      });
}

}  // namespace

void RemoteServer::Engine::Route() {
  http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                   "connect-src 'self'; img-src 'self' data:");
    res.set_content(std::string(RemotePage()), "text/html; charset=utf-8");
  });
  http.Get("/frame\\.json", [this](const httplib::Request&, httplib::Response& res) {
    const auto frame = CurrentFrame();
    if (!frame) {
      res.status = 503;
      res.set_content("No frame\n", "text/plain");
      return;
    }
    res.set_content(*frame, "application/json");
  });
  http.Get(kEvents,
           [this](const httplib::Request& req, httplib::Response& res) { AnswerEvents(req, res); });
}

void RemoteServer::Engine::StartWorkers() {
  const std::size_t count = static_cast<std::size_t>(std::max(limits.workers, 1));
  for (std::size_t i = 0; i < count; ++i) {
    workers.emplace_back([this] {
      ::pthread_setname_np(::pthread_self(), "remote-client");
      RunWorker();
    });
  }
}

RemoteServer::RemoteServer(std::int32_t requestedPort, FrameSource source,
                           RemoteServerLimits chosenLimits)
    : limits(std::move(chosenLimits)),
      engine(std::make_unique<Engine>(*this, std::move(source), limits)) {
  SetAnswerRules(engine->http, limits);
  engine->Route();
  engine->requestedPort = requestedPort;
  engine->TryListen();
  engine->StartWorkers();
  Engine* e = engine.get();
  thread = std::thread([e] {
    ::pthread_setname_np(::pthread_self(), "remote-listen");
    e->RunListener();
  });
  frameThread = std::thread([this] {
    ::pthread_setname_np(::pthread_self(), "remote-frames");
    RunFrames();
  });
}

RemoteServer::~RemoteServer() { Stop(); }

void RemoteServer::Stop() {
  stop.store(true);
  if (engine) {
    engine->Halt();
    if (thread.joinable()) thread.join();
    for (std::thread& worker : engine->workers) {
      if (worker.joinable()) worker.join();
    }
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

void RemoteServer::RunFrames() {
  auto next = Clock::now();
  while (!stop.load()) {
    next += limits.frameInterval;
    {
      std::unique_lock<std::mutex> lock(engine->frameMutex);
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
  }
}

std::string RemoteServer::HostName() {
  char buffer[256] = {};
  if (::gethostname(buffer, 255) != 0) return {};
  std::string name(buffer, ::strnlen(buffer, 255));
  return name.substr(0, name.find('.'));
}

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
