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
  // Connections handled at once (streams included); more wait for a free worker.
  std::int32_t workers = 12;
  // Longest wait for the next bytes of a request, and for the client to take sent bytes.
  std::chrono::milliseconds readTimeout{3000};
  std::chrono::milliseconds writeTimeout{3000};
  // Longest life of a connection that is not an event stream, however it trickles.
  std::chrono::milliseconds requestDeadline{10000};
  // Bytes a client may send on one connection: requests are small GETs without bodies.
  std::size_t maxRequestBytes = 64 * 1024;
  // Time between frames of the event streams.
  std::chrono::milliseconds frameInterval{50};
  // All IPv4 interfaces; tests bind the loopback address only.
  std::string bindAddress = "0.0.0.0";
};

class RemoteServer {
 public:
  // Any thread: one frame of text for the given serving port.
  using FrameSource = std::function<std::string(std::int32_t port)>;

  // Main thread. Binds and starts serving; when the port cannot be opened the object stays,
  // not serving (port 0), and its status text says why.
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
  std::thread thread;      // the listener
  std::thread frameThread;
};

}  // namespace spectrum
