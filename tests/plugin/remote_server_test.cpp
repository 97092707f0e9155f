#include "plugin/remote/remote_server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/plugin/remote_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using remote_test::Clock;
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

TEST(RemoteServer, IdleHalfAndTricklingRequestsEndAtTheHeadDeadline) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  limits.headDeadline = 500ms;
  CountingServer s(limits);
  auto stream = OpenStream(s.port());
  ASSERT_TRUE(stream);
  struct Case {
    const char* name;
    const char* first;  // sent on connecting
    bool trickle;       // then one byte every 100 ms, which no read timeout would ever trip
  };
  for (const Case& c : {Case{"idle", "", false},
                        Case{"half request", "GET /frame.json HTTP/1.1\r\nHost: 127.0", false},
                        Case{"trickling", "GET /frame.json HTTP/1.1\r\n", true}}) {
    Socket client(s.port());
    ASSERT_TRUE(client.Send(c.first)) << c.name;
    const auto start = Clock::now();
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
      if (c.trickle) client.Send("X");
      closed = client.ClosedWithin(100ms);
    }
    EXPECT_TRUE(closed) << c.name;
    EXPECT_LT(Clock::now() - start, 5s) << c.name;
    EXPECT_EQ(client.received.find("200 OK"), std::string::npos) << c.name;
  }
  const std::size_t before = remote_test::EventsIn(stream->received).size();
  stream->ReadEvents(before + 2, 5s);
  EXPECT_GT(remote_test::EventsIn(stream->received).size(), before);
  EXPECT_FALSE(stream->closedByPeer);
  EXPECT_TRUE(ServesAFrame(s.port()));
}

TEST(RemoteServer, RequestsOnAKeptAliveConnectionAreAnsweredInTurn) {
  CountingServer s;
  Socket client(s.port());
  const std::string request = "GET /frame.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_TRUE(client.Send(request + request));  // two at once, then one after the answers
  client.ReadWhile(
      [&] { return client.received.find("}", client.received.find("}") + 1) == std::string::npos; },
      5s);
  ASSERT_TRUE(client.Send(request));
  const auto countAnswers = [&] {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = client.received.find("HTTP/1.1 200", at)) != std::string::npos;
         ++at)
      ++count;
    return count;
  };
  client.ReadWhile([&] { return countAnswers() < 3; }, 5s);
  EXPECT_EQ(countAnswers(), 3u) << client.received.substr(0, 200);
  // Kept alive, the connection is still bound by the head deadline once it falls silent.
  EXPECT_TRUE(client.ClosedWithin(10s));
}

// The soft limit on open descriptors raised to `wanted` where the hard limit allows it.
bool RaiseDescriptorLimit(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  limit.rlim_cur = std::min(wanted, limit.rlim_max);
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

TEST(RemoteServer, IdleAndSlowClientsLeaveANewViewerAnsweredWithinASecond) {
  if (!RaiseDescriptorLimit(1024)) GTEST_SKIP() << "fewer than 1024 open files allowed";
  CountingServer s;
  ASSERT_GT(s.port(), 0);
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 150; ++i) idle.push_back(std::make_unique<Socket>(s.port()));
  // Twenty clients trickle their heads, one byte each every 100 ms, and come back when cut.
  std::atomic<bool> done{false};
  std::atomic<int> reopened{0};
  std::thread slow([&] {
    std::vector<std::unique_ptr<Socket>> clients;
    for (int i = 0; i < 20; ++i) clients.push_back(std::make_unique<Socket>(s.port()));
    // Their heads never end, so anything to read is the server closing them.
    const auto open = [](Socket& client) {
      pollfd p{client.fd(), POLLIN, 0};
      return client.connected() && ::poll(&p, 1, 0) == 0;
    };
    while (!done.load()) {
      for (auto& client : clients) {
        if (client->Send("X") && open(*client)) continue;
        client = std::make_unique<Socket>(s.port());
        client->Send("GET / HTTP/1.1\r\n");
        ++reopened;
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(500ms);
  for (int viewer = 0; viewer < 5; ++viewer) {
    const auto start = Clock::now();
    Socket c(s.port());
    ASSERT_TRUE(c.connected()) << viewer;
    c.Send(remote_test::Get("/frame.json"));
    c.ReadUntil("}", 1s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(c.received.rfind("HTTP/1.1 200", 0), 0u) << viewer << ": " << c.received;
    EXPECT_LT(took, 1s) << viewer;
    std::this_thread::sleep_for(300ms);
  }
  done.store(true);
  slow.join();
  EXPECT_GT(reopened.load(), 0);  // the slow clients really were cut and came back
}

// A viewer's request on a connection of its own comes in while 200 other computers trickle
// request heads that never end and come back at once when cut: each new one makes room by
// dropping a waiting connection, and the viewer's, accepted a moment ago and not yet read,
// must never be the one dropped.
TEST(RemoteServer, AFloodOfSlowClientsNeverDropsAViewersNewConnection) {
  if (!RaiseDescriptorLimit(1024)) GTEST_SKIP() << "fewer than 1024 open files allowed";
  CountingServer s;
  ASSERT_GT(s.port(), 0);
  std::atomic<bool> done{false};
  std::atomic<int> reopened{0};
  std::thread flood([&] {
    constexpr int kAddresses = 200;
    std::vector<std::string> addresses;
    for (int i = 0; i < kAddresses; ++i) addresses.push_back("127.0.1." + std::to_string(i + 1));
    std::vector<std::unique_ptr<Socket>> clients(kAddresses);
    while (!done.load()) {
      for (int i = 0; i < kAddresses; ++i) {
        auto& client = clients[i];
        pollfd p{client ? client->fd() : -1, POLLIN, 0};
        // Their heads never end, so anything to read is the server closing them.
        if (client && client->connected() && ::poll(&p, 1, 0) == 0 && client->Send("X")) continue;
        client = std::make_unique<Socket>(s.port(), 0, addresses[i].c_str());
        client->Send("GET / HTTP/1.1\r\n");
        ++reopened;
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  std::this_thread::sleep_for(300ms);
  // A request that left this process late says nothing about the server: a loaded machine can
  // hold the viewer's thread between the connection's opening and its request for longer than
  // the flood takes to renew every waiting connection, and the oldest is dropped first.
  constexpr int kRequests = 100;
  int prompt = 0;
  std::string unanswered;  // how each prompt one that was not answered ended
  for (int i = 0; i < 3 * kRequests && prompt < kRequests; ++i) {
    const auto asked = Clock::now();
    Socket c(s.port());
    ASSERT_TRUE(c.connected()) << i;
    c.Send(remote_test::Get("/frame.json"));
    const bool late = Clock::now() - asked > 1ms;
    c.ReadUntil("}", 1s);
    if (late) continue;
    ++prompt;
    if (c.received.rfind("HTTP/1.1 200", 0) != 0 || c.received.find('}') == std::string::npos) {
      unanswered += (c.closedByPeer ? " closed after " : " still open after ") +
                    std::to_string((Clock::now() - asked) / 1ms) + " ms;";
    }
    std::this_thread::sleep_for(10ms);
  }
  done.store(true);
  flood.join();
  EXPECT_GE(prompt, kRequests / 2);
  EXPECT_EQ(unanswered, "") << "of " << prompt;
  EXPECT_GT(reopened.load(), 2 * 200);  // the flood really made the server drop connections
}

// A head asking for thousands of overlapping byte ranges of the whole answer.
std::string OverlappingRanges(const std::string& path, const std::string& name = "Range") {
  std::string head = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + name + ": bytes=0-";
  while (head.size() < 8100) head += ",0-";
  return head + "\r\n\r\n";
}

TEST(RemoteServer, ARangeHeaderIsIgnoredAndTheWholeAnswerSentOnce) {
  CountingServer s;
  const auto head = [](const std::string& path, const std::string& lines) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + lines + "\r\n";
  };
  for (const char* path : {"/", "/frame.json"}) {
    const std::size_t wholeBody = remote_test::BodyOf(remote_test::Fetch(s.port(), path)).size();
    for (const std::string& request :
         {OverlappingRanges(path), OverlappingRanges(path, "range"),
          OverlappingRanges(path, "RANGE"), head(path, "Range: bytes=0-3\r\n"),
          head(path, "Range: bytes=-2\r\nAccept: */*\r\n"),
          head(path, "Range: bytes=9-3\r\nRange: bytes=0-1\r\n"),
          head(path, "Range: bytes=0-1,2-3\r\nIf-Range: x\r\n")}) {
      Socket c(s.port());
      ASSERT_TRUE(c.Send(request)) << path;
      c.ReadWhile([&] { return remote_test::BodyOf(c.received).size() < wholeBody; }, 2s);
      const std::string name = path + (": " + request.substr(0, 60));
      EXPECT_EQ(c.received.rfind("HTTP/1.1 200", 0), 0u) << name << "\n" << c.received;
      EXPECT_EQ(c.received.find("multipart/byteranges"), std::string::npos) << name;
      EXPECT_EQ(remote_test::BodyOf(c.received).size(), wholeBody) << name;
    }
  }
}

// Resident memory of this process, the one the server runs in.
std::int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Twelve connections of one computer ask for the page and the frame in thousands of ranges,
// again and again, going away before the answers are read. Another computer's viewer is still
// answered within a second, its stream keeps the frame rate, and memory stays where it was.
TEST(RemoteServer, ARangeFloodCostsNeitherMemoryNorViewersTheirFrames) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  limits.frameInterval = 50ms;
  // Frames of the size the analyser sends.
  spectrum::RemoteServer server(
      0, [](std::int32_t) { return "{\"seq\":1,\"pad\":\"" + std::string(5000, 'x') + "\"}"; },
      limits);
  const int port = server.port.load();
  ASSERT_GT(port, 0);
  auto stream = OpenStream(port);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(ServesAFrame(port));
  ASSERT_FALSE(remote_test::Fetch(port, "/").empty());
  const std::int64_t before = ResidentBytes();

  std::atomic<bool> done{false};
  std::atomic<std::int64_t> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      peak.store(std::max(peak.load(), ResidentBytes()));
      std::this_thread::sleep_for(2ms);
    }
  });
  std::atomic<int> attacks{0};
  std::vector<std::thread> attackers;
  const auto start = Clock::now();
  constexpr auto kAttack = 2s;
  for (int i = 0; i < 12; ++i) {
    attackers.emplace_back([&, i] {
      const std::string request = OverlappingRanges(i % 2 ? "/" : "/frame.json");
      // Two hundred requests a second each: the ranges, not a flood of connections, are the
      // attack here.
      for (auto next = Clock::now(); next - start < kAttack; next += 5ms) {
        Socket a(port, 0, "127.0.0.2");
        if (a.Send(request)) ++attacks;
        a.ReadUntil("\r\n\r\n", 100ms);  // gone once the answer begins
        std::this_thread::sleep_until(next);
      }
    });
  }
  const std::size_t eventsBefore = remote_test::EventsIn(stream->received).size();
  auto slowest = Clock::duration::zero();
  int unanswered = 0;
  while (Clock::now() - start < kAttack) {
    const auto asked = Clock::now();
    Socket viewer(port, 0, "127.0.0.3");
    viewer.Send(remote_test::Get("/frame.json"));
    viewer.ReadUntil("}", 1s);
    if (viewer.received.rfind("HTTP/1.1 200", 0) != 0) ++unanswered;
    slowest = std::max(slowest, Clock::now() - asked);
    stream->ReadWhile([] { return true; }, 100ms);
  }
  const auto attackTime = Clock::now() - start;
  for (std::thread& a : attackers) a.join();
  done.store(true);
  sampler.join();

  EXPECT_GT(attacks.load(), 12);
  EXPECT_EQ(unanswered, 0);
  EXPECT_LT(slowest, 1s);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  // A sanitizer's shadow memory and per-thread state grow with the attackers' threads alone.
  EXPECT_LT(peak.load() - before, 20 << 20) << "resident bytes grew";
#endif
  const std::size_t events = remote_test::EventsIn(stream->received).size() - eventsBefore;
  const double expected = std::chrono::duration<double>(attackTime) / limits.frameInterval;
  EXPECT_GE(static_cast<double>(events), 0.8 * expected) << events << " frames";
}

// Nothing served takes a body: bytes after the head would otherwise be read as a request of
// their own, one that whatever stands between the client and us never saw.
TEST(RemoteServer, ARequestWithABodyIsRefusedAndItsBodyNeverAnswered) {
  CountingServer s;
  const std::string smuggled = remote_test::Get("/frame.json");
  struct Case {
    const char* name;
    std::string head;  // without its blank line
    std::string body;
    bool answered;  // 200, as a request without a body
  };
  const std::string chunk = [&] {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", smuggled.size());
    return size + smuggled + "\r\n0\r\n\r\n";
  }();
  for (const Case& c :
       {Case{"length",
             "GET /frame.json HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                 std::to_string(smuggled.size()),
             smuggled, false},
        Case{"head with length",
             "HEAD / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(smuggled.size()),
             smuggled, false},
        Case{"chunked", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked", chunk, false},
        Case{"length and chunked",
             "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nTransfer-Encoding: chunked", chunk,
             false},
        Case{"empty body", "GET /frame.json HTTP/1.1\r\nHost: x\r\nContent-Length: 0", "", true}}) {
    Socket client(s.port());
    ASSERT_TRUE(client.Send(c.head + "\r\n\r\n" + c.body)) << c.name;
    const bool closed = client.ClosedWithin(3s);
    std::size_t answers = 0;
    for (std::size_t at = 0; (at = client.received.find("HTTP/1.1 ", at)) != std::string::npos;
         ++at)
      ++answers;
    EXPECT_EQ(answers, 1u) << c.name << ": " << client.received;
    EXPECT_EQ(client.received.rfind("HTTP/1.1 200", 0) == 0, c.answered) << c.name;
    if (!c.answered) {
      EXPECT_EQ(client.received.rfind("HTTP/1.1 400", 0), 0u) << c.name;
      EXPECT_TRUE(closed) << c.name;
    }
  }
}

// A client of the older protocol cannot read chunks: its stream is sent as it is and ends
// when the connection closes.
TEST(RemoteServer, AnOlderClientsStreamIsDelimitedByTheConnection) {
  CountingServer s;
  Socket client(s.port());
  ASSERT_TRUE(client.Send("GET /events HTTP/1.0\r\n\r\n"));
  client.ReadEvents(3, 5s);
  const std::size_t headEnd = client.received.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << client.received;
  const std::string head = client.received.substr(0, headEnd);
  EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
  EXPECT_NE(head.find("text/event-stream"), std::string::npos) << head;
  EXPECT_EQ(head.find("Transfer-Encoding"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
  EXPECT_NE(head.find("Connection: close"), std::string::npos) << head;
  // The body is the events themselves, without chunk sizes between them.
  std::string body = remote_test::BodyOf(client.received);
  ASSERT_EQ(body.rfind("retry: 2000\n\ndata: {", 0), 0u) << body.substr(0, 40);
  body.erase(0, body.find("data: "));
  body.erase(body.rfind("\n\n") + 2);
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t end = body.find("\n\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = body.substr(at, end - at);
    EXPECT_TRUE(line == ":" || json::parse(line.substr(6), nullptr, false).contains("seq")) << line;
    at = end + 2;
  }
  EXPECT_GE(remote_test::EventsIn(body).size(), 3u);
  s.server->Stop();
  EXPECT_TRUE(client.ClosedWithin(2s));
}

TEST(RemoteServer, AStreamWhoseClientTakesNoFrameIsClosedAfterTheStallLimit) {
  spectrum::RemoteServerLimits limits = CountingServer::Limits();
  // Small frames fill the kernel's buffers only after a long while: the write timeout alone would
  // keep such a stream for half a minute.
  spectrum::RemoteServer server(
      0, [](std::int32_t) { return std::string(1000, 'x'); }, limits);
  Socket reader(server.port.load(), 4096);
  ASSERT_TRUE(reader.Send(remote_test::Get("/events")));
  reader.ReadUntil("data: ", 5s);
  ASSERT_EQ(server.clients.load(), 1);
  const auto start = Clock::now();
  for (int i = 0; i < 1000 && server.clients.load() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server.clients.load(), 0);
  EXPECT_LT(Clock::now() - start, 12s);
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

TEST(RemoteServer, APortInUseIsTriedAgainUntilItFrees) {
  CountingServer first;
  const int port = first.port();
  spectrum::RemoteServer second(
      port, [](std::int32_t) { return std::string("{\"seq\":1}"); }, CountingServer::Limits());
  EXPECT_EQ(second.port.load(), 0);
  EXPECT_EQ(second.StatusText(),
            "Port " + std::to_string(port) +
                " is already in use by another program; trying again every 5 s");
  first.server->Stop();
  const auto start = Clock::now();
  for (int i = 0; i < 750 && second.port.load() == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(second.port.load(), port);
  EXPECT_LT(Clock::now() - start, 10s);
  EXPECT_EQ(second.StatusText(), "Serving on port " + std::to_string(port));
  EXPECT_TRUE(ServesAFrame(port));
}

}  // namespace
