#pragma once
// The remote display's HTTP server: a page for any browser on the local network, one frame as
// JSON, and frames as server-sent events. One frame is built per tick and shared by every
// client; the frame source is handed the port so that it never reaches back into the object
// that owns this server. Owned by the plug-in, created and destroyed on the main thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace spectrum {

struct RemoteServerLimits {
  // Event streams served at once; the next one is answered 503.
  std::int32_t maxClients = 8;
  // Requests answered at once, event streams included: a worker takes a connection only once
  // its request head is complete, so idle and slow clients never hold one.
  std::int32_t workers = 12;
  // The whole request head must arrive within this, counted from the connection's opening or
  // from its last answer; idle kept-alive connections end with it too.
  std::chrono::milliseconds headDeadline{2000};
  // Connections waiting for their head or for a worker; a new one makes room by dropping the
  // waiting one accepted first among those the listener has looked at since they began to
  // wait. With none such, new ones stay in the kernel's queue until there is.
  std::int32_t maxWaiting = 64;
  // Open connections of one client address that are not event streams; the same room is made
  // among that address's own connections.
  std::int32_t maxPerAddress = 16;
  // Bytes of one request head; a longer one ends the connection.
  std::size_t maxHeadBytes = 8192;
  // Longest wait for the client to take sent bytes.
  std::chrono::milliseconds writeTimeout{3000};
  // A client that takes none of what was sent for this long is dropped (an event stream whose
  // reader stopped would otherwise hold its place until the kernel's buffers fill).
  std::chrono::milliseconds stallTimeout{5000};
  // Time between frames of the event streams.
  std::chrono::milliseconds frameInterval{50};
  // Time between attempts to open a port that could not be opened.
  std::chrono::milliseconds bindRetry{5000};
  // All IPv4 interfaces; tests bind the loopback address only.
  std::string bindAddress = "0.0.0.0";
};

class RemoteServer {
 public:
  // Any thread: one frame of text for the given serving port.
  using FrameSource = std::function<std::string(std::int32_t port)>;

  // Main thread. Binds and starts serving; when the port cannot be opened the object stays,
  // not serving (port 0), its status text says why, and the port is tried again every
  // `bindRetry` until it opens or the server stops.
  RemoteServer(std::int32_t port, FrameSource source, RemoteServerLimits limits = {});
  // Main thread. Stop(), then the members go.
  ~RemoteServer();
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;

  // Main thread: ends the listener and every client connection, joins the threads, zeroes port
  // and client count. Returns promptly; calling it again does nothing.
  void Stop();

  // Any thread: a copy of the status text, taken under its mutex.
  std::string StatusText() const;

  // This computer's host name, cut at the first "."; empty when it cannot be read.
  static std::string HostName();
  // The dotted IPv4 address of the interface that leads out of this computer; empty when none.
  static std::string LocalAddress();
  // The host name as a local network name ending ".local"; empty when it cannot be one.
  static std::string LocalName();
  // LocalName for a given system host name.
  static std::string LocalNameOf(const std::string& hostName);

  std::atomic<bool> stop{false};
  // The port served, 0 when not serving.
  std::atomic<std::int32_t> port{0};
  // Connected event streams.
  std::atomic<std::int32_t> clients{0};

 private:
  struct Engine;

  void SetStatus(std::string text);
  // Frame thread.
  void RunFrames();

  RemoteServerLimits limits;
  std::unique_ptr<Engine> engine;  // the HTTP side; keeps the library out of this header
  mutable std::mutex statusMutex;
  std::string statusText;  // guarded by statusMutex
  std::thread thread;      // the listener: accepts, gathers request heads, retries the port
  std::thread frameThread;
};

}  // namespace spectrum
