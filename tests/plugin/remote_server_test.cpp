#include "plugin/remote_server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "tests/plugin/remote_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using remote_test::Socket;

// A server on a free loopback port whose frames count themselves.
struct CountingServer {
  explicit CountingServer(spectrum::RemoteServerLimits limits = Limits()) {
    server = std::make_unique<spectrum::RemoteServer>(
        0,
        [this](std::int32_t port) {
          return "{\"seq\":" + std::to_string(++built) + ",\"port\":" + std::to_string(port) +
                 ",\"text\":\"a\\\"b\"}";
        },
        limits);
  }
  static spectrum::RemoteServerLimits Limits() {
    spectrum::RemoteServerLimits limits;
    limits.bindAddress = "127.0.0.1";
    limits.frameInterval = 20ms;
    return limits;
  }
  int port() const { return server->port.load(); }

  std::atomic<int> built{0};
  std::unique_ptr<spectrum::RemoteServer> server;
};

// An event stream that has received its first frame.
std::unique_ptr<Socket> OpenStream(int port) {
  auto s = std::make_unique<Socket>(port);
  if (!s->connected() || !s->Send(remote_test::Get("/events"))) return nullptr;
  s->ReadUntil("data: ", 5s);
  return s;
}

bool ServesAFrame(int port) {
  const std::string response = remote_test::Fetch(port, "/frame.json");
  if (response.rfind("HTTP/1.1 200", 0) != 0) return false;
  return json::parse(remote_test::BodyOf(response), nullptr, false).contains("seq");
}

TEST(RemoteServer, ServesThePageOneFrameAndAStreamOfFrames) {
  CountingServer s;
  ASSERT_GT(s.port(), 0) << s.server->StatusText();
  EXPECT_EQ(s.server->StatusText(), "Serving on port " + std::to_string(s.port()));

  const std::string page = remote_test::Fetch(s.port(), "/");
  EXPECT_EQ(page.rfind("HTTP/1.1 200", 0), 0u);
  EXPECT_NE(page.find("text/html"), std::string::npos);
  EXPECT_NE(page.find("<canvas"), std::string::npos);
  EXPECT_EQ(page.find("src="), std::string::npos);  // nothing loaded from elsewhere
  EXPECT_EQ(page.find("href="), std::string::npos);

  const std::string one = remote_test::Fetch(s.port(), "/frame.json");
  EXPECT_NE(one.find("application/json"), std::string::npos);
  const json frame = json::parse(remote_test::BodyOf(one));
  EXPECT_EQ(frame["port"], s.port());  // the source is handed the serving port
  EXPECT_EQ(frame["text"], "a\"b");

  Socket stream(s.port());
  ASSERT_TRUE(stream.Send(remote_test::Get("/events")));
  stream.ReadUntil("data: ", 5s);
  EXPECT_NE(stream.received.find("text/event-stream"), std::string::npos);
  stream.ReadEvents(3, 5s);
  const std::vector<std::string> events = remote_test::EventsIn(stream.received);
  ASSERT_GE(events.size(), 3u);
  EXPECT_LT(json::parse(events[0])["seq"].get<int>(), json::parse(events[2])["seq"].get<int>());
  EXPECT_EQ(s.server->clients.load(), 1);
}

TEST(RemoteServer, EveryOtherPathIsNotFoundAndNoFileIsServed) {
  CountingServer s;
  for (const char* path : {"/index.html", "/etc/passwd", "/../../etc/passwd", "/frame.json/x",
                           "/frameXjson", "/events/", "//"}) {
    const std::string response = remote_test::Fetch(s.port(), path);
    EXPECT_EQ(response.rfind("HTTP/1.1 404", 0), 0u) << path << ": " << response.substr(0, 40);
  }
  const std::string post = [&] {
    Socket c(s.port());
    c.Send(
        "POST /frame.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
        "5000\r\n\r\n" +
        std::string(5000, 'x'));
    c.ClosedWithin(5s);
    return c.received;
  }();
  EXPECT_EQ(post.rfind("HTTP/1.1 200", 0), std::string::npos) << post.substr(0, 40);
}

TEST(RemoteServer, TheNinthClientIsRefusedWhileEightStream) {
  CountingServer s;
  std::vector<std::unique_ptr<Socket>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(OpenStream(s.port()));
    ASSERT_TRUE(streams.back()) << i;
    ASSERT_NE(streams.back()->received.find("data: "), std::string::npos) << i;
  }
  EXPECT_EQ(s.server->clients.load(), 8);
  Socket ninth(s.port());
  ASSERT_TRUE(ninth.Send(remote_test::Get("/events")));
  ninth.ClosedWithin(5s);
  EXPECT_EQ(ninth.received.rfind("HTTP/1.1 503", 0), 0u) << ninth.received.substr(0, 40);
  EXPECT_TRUE(ServesAFrame(s.port()));  // one frame is still served to anyone

  streams.pop_back();  // a place comes free once the server notices the closed stream
  for (int i = 0; i < 100 && s.server->clients.load() == 8; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(OpenStream(s.port())->received.find("data: ") != std::string::npos);
}

TEST(RemoteServer, AStalledHalfRequestIsDroppedWhileOthersKeepReceiving) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  limits.readTimeout = 300ms;
  CountingServer s(limits);
  auto stream = OpenStream(s.port());
  ASSERT_TRUE(stream);

  Socket stalled(s.port());
  ASSERT_TRUE(stalled.Send("GET /frame.json HTTP/1.1\r\nHost: 127.0"));
  EXPECT_TRUE(stalled.ClosedWithin(10s));
  EXPECT_EQ(stalled.received.find("200 OK"), std::string::npos);

  const std::size_t before = remote_test::EventsIn(stream->received).size();
  stream->ReadEvents(before + 2, 5s);
  EXPECT_GT(remote_test::EventsIn(stream->received).size(), before);
  EXPECT_FALSE(stream->closedByPeer);
}

TEST(RemoteServer, ATricklingClientIsCutAtTheRequestDeadline) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  limits.requestDeadline = 500ms;
  CountingServer s(limits);
  Socket slow(s.port());
  bool closed = false;
  // One byte every 100 ms never trips the read timeout; the deadline still ends it.
  for (int i = 0; i < 100 && !closed; ++i) {
    slow.Send("X");
    closed = !slow.ReadWhile([] { return true; }, 100ms);
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(ServesAFrame(s.port()));
}

TEST(RemoteServer, AClientThatStopsReadingIsDroppedAfterTheWriteTimeout) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  limits.writeTimeout = 300ms;
  spectrum::RemoteServer server(
      0, [](std::int32_t) { return std::string(256 * 1024, 'x'); }, limits);
  Socket reader(server.port.load());
  int small = 4096;
  ::setsockopt(reader.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(reader.Send(remote_test::Get("/events")));
  for (int i = 0; i < 100 && server.clients.load() == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server.clients.load(), 1);
  // Never read: once the socket's buffers are full, the next write waits out its timeout.
  for (int i = 0; i < 500 && server.clients.load() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server.clients.load(), 0);
}

TEST(RemoteServer, RandomBytesLeaveItServing) {
  CountingServer s;
  std::mt19937 random(1234);
  for (int i = 0; i < 1000; ++i) {
    std::string bytes(1 + random() % 3000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // Some of them look like the start of a request.
    if (i % 4 == 0) bytes = "GET /" + bytes;
    if (i % 8 == 0) bytes = "GET /frame.json HTTP/1.1\r\n" + bytes + "\r\n\r\n";
    Socket c(s.port());
    ASSERT_TRUE(c.connected()) << i;
    c.Send(bytes);
    ::shutdown(c.fd(), SHUT_WR);
    EXPECT_TRUE(c.ClosedWithin(10s)) << i;
  }
  EXPECT_TRUE(ServesAFrame(s.port()));
  EXPECT_EQ(s.server->clients.load(), 0);
}

TEST(RemoteServer, AClientThatVanishesMidStreamNeverRaisesSigpipe) {
  CountingServer s;
  // The default disposition ends the process on SIGPIPE: the server must not depend on it.
  struct sigaction previous {};
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &fallback, &previous);
  for (int i = 0; i < 4; ++i) {
    auto stream = OpenStream(s.port());
    ASSERT_TRUE(stream);
    linger abort{1, 0};  // close with a reset, so the next write fails at once
    ::setsockopt(stream->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(ServesAFrame(s.port()));
  for (int i = 0; i < 100 && s.server->clients.load() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(s.server->clients.load(), 0);
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(RemoteServer, StoppingWhileClientsStreamEndsWithinASecond) {
  CountingServer s;
  std::vector<std::unique_ptr<Socket>> streams;
  for (int i = 0; i < 8; ++i) streams.push_back(OpenStream(s.port()));
  Socket stalled(s.port());
  stalled.Send("GET / HTTP/1.1\r\n");
  Socket idle(s.port());  // connected, never says anything

  const auto start = std::chrono::steady_clock::now();
  s.server->Stop();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 1s);
  EXPECT_EQ(s.server->port.load(), 0);
  EXPECT_EQ(s.server->clients.load(), 0);
  for (auto& stream : streams) EXPECT_TRUE(stream->ClosedWithin(2s));
  EXPECT_TRUE(stalled.ClosedWithin(2s));
  EXPECT_FALSE(Socket(s.port()).connected());
  s.server->Stop();  // a second stop does nothing
}

TEST(RemoteServer, APortInUseIsReportedAndNothingServes) {
  CountingServer first;
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  spectrum::RemoteServer second(
      first.port(), [](std::int32_t) { return std::string("{}"); }, limits);
  EXPECT_EQ(second.port.load(), 0);
  EXPECT_EQ(second.StatusText(),
            "Port " + std::to_string(first.port()) + " is already in use by another program");
}

}  // namespace
