#pragma once
// Small helpers for the remote display tests: a raw HTTP client on the loopback address, a
// free port, and a tone fed through the plug-in's audio entry.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/spectrum_analyzer.h"

namespace remote_test {

using Clock = std::chrono::steady_clock;

std::vector<std::string> EventsIn(const std::string& text);

// A connected TCP socket to 127.0.0.1:port, closed by the destructor. A receive buffer size,
// when given, is set before connecting so that the window offered to the server is that small.
// A source address, when given, is another loopback address (127.0.0.2 and on), which the
// server sees as another computer.
class Socket {
 public:
  explicit Socket(int port, int receiveBuffer = 0, const char* from = nullptr) {
    socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd >= 0 && receiveBuffer > 0)
      ::setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (socketFd >= 0 && from) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
          ::bind(socketFd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        ::close(socketFd);
        socketFd = -1;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socketFd >= 0 && ::connect(socketFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(socketFd);
      socketFd = -1;
    }
  }
  ~Socket() {
    if (socketFd >= 0) ::close(socketFd);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool connected() const { return socketFd >= 0; }
  int fd() const { return socketFd; }

  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (socketFd >= 0 && sent < bytes.size()) {
      const ssize_t n = ::send(socketFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return socketFd >= 0;
  }

  // Reads what arrives until `until` appears in everything read, the peer closes, or the
  // limit passes. Returns false only on a closed or failed connection.
  bool ReadUntil(const std::string& until, std::chrono::milliseconds limit) {
    return ReadWhile([&] { return received.find(until) == std::string::npos; }, limit);
  }

  // Reads until `count` server-sent events have arrived in all.
  bool ReadEvents(std::size_t count, std::chrono::milliseconds limit);

  template <typename More>
  bool ReadWhile(More more, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (more()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return true;
      pollfd p{socketFd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[8192];
      const ssize_t n = ::recv(socketFd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closedByPeer = true;
        return false;
      }
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when the peer closes the connection within the limit (whatever it sends first).
  bool ClosedWithin(std::chrono::milliseconds limit) {
    return !ReadWhile([] { return true; }, limit);
  }

  std::string received;
  bool closedByPeer = false;

 private:
  int socketFd = -1;
};

inline std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The whole response to one request on a new connection ("" when nothing came).
inline std::string Fetch(int port, const std::string& path) {
  Socket s(port);
  if (!s.connected() || !s.Send(Get(path))) return {};
  s.ClosedWithin(std::chrono::seconds(10));
  return s.received;
}

inline std::string BodyOf(const std::string& response) {
  const std::size_t start = response.find("\r\n\r\n");
  return start == std::string::npos ? std::string{} : response.substr(start + 4);
}

// The data lines of server-sent events in what was read so far.
inline std::vector<std::string> EventsIn(const std::string& text) {
  std::vector<std::string> events;
  std::size_t at = 0;
  while ((at = text.find("data: ", at)) != std::string::npos) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    events.push_back(text.substr(at + 6, end - at - 6));
    at = end;
  }
  return events;
}

inline bool Socket::ReadEvents(std::size_t count, std::chrono::milliseconds limit) {
  return ReadWhile([&] { return EventsIn(received).size() < count; }, limit);
}

// A stereo tone through the 64-frame audio entry, as the host feeds it; waits until analysed.
inline void FeedTone(SpectrumAnalyzer& plug, double seconds, double levelDb, double hz = 1000.0,
                     double rate = 48000.0) {
  plug.SetSampleRate(rate);
  plug.SetBlockSize(64);
  const double amplitude = std::pow(10.0, levelDb / 20.0);
  std::vector<double> left(64), right(64), outL(64), outR(64);
  double* inputs[2] = {left.data(), right.data()};
  double* outputs[2] = {outL.data(), outR.data()};
  const long frames = static_cast<long>(seconds * rate);
  long done = 0;
  for (; done + 64 <= frames; done += 64) {
    for (int i = 0; i < 64; ++i) {
      left[i] = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(done + i) / rate);
      right[i] = left[i];
    }
    plug.ProcessBlock(inputs, outputs, 64);
    // Let the analysis catch up now and then, so that nothing is dropped however long the feed.
    if ((done / 64) % 256 == 255) plug.worker->waitUntilAnalysed(plug.sampleCounter.load(), 20.0);
  }
  plug.worker->waitUntilAnalysed(plug.sampleCounter.load(), 20.0);
}

}  // namespace remote_test
