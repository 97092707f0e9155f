/*
 * Covers the remote display setting: parsing and writing its enabled/port text file, deriving a
 * .local name from the host name, and how the plug-in starts, refuses or stops its server as that
 * setting changes. HeldPort binds a listening socket to a kernel-chosen port, so tests can either
 * occupy a port or learn one that was free moments before. Each test runs under a temporary HOME,
 * so DefaultRemoteFile points into a throwaway folder. The probe test starts a separate program,
 * reads its output until it reports its port, and checks that the user's saved file was neither
 * served nor rewritten.
 */
#include "plugin/remote/remote_config.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "support/app_files.h"
#include "tests/common/program_run.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/remote_fixture.h"
#include "ui/app_paths.h"

namespace {

using spectrum_ui::ParseRemoteConfig;
using spectrum_ui::RemoteConfig;

TEST(RemoteConfig, ParsesEachLineAndKeepsThePortOnABadValue) {
  struct Case {
    const char* name;
    const char* text;
    bool enabled;
    int port;
  };
  // The defaults are disabled and port 8470. The accepted ports include 1024 and 65000, while 80,
  // 70000, an empty value, a sign or a trailing letter are rejected and leave the port unchanged,
  // so a bad line after a good one keeps the good port. enabled is true only for exactly 1, and
  // the last enabled line wins.
  const Case cases[] = {
      {"defaults", "", false, 8470},
      {"crlf", "enabled=1\r\nport=9000\r\n", true, 9000},
      {"port 80", "port=80\n", false, 8470},
      {"port 70000", "port=70000\n", false, 8470},
      {"port 90a", "port=90a\n", false, 8470},
      {"bad after good keeps the good", "port=9000\nport=90a\n", false, 9000},
      {"lowest and highest", "port=1024\n", false, 1024},
      {"highest", "port=65000\n", false, 65000},
      {"empty port", "port=\n", false, 8470},
      {"signed port", "port=+9000\n", false, 8470},
      {"enabled as a word", "enabled=true\n", false, 8470},
      {"enabled then disabled", "enabled=1\nenabled=0\n", false, 8470},
      {"no equals and other keys", "enabled\nfoo=1\n=1\nenabled=1", true, 8470},
      {"value with equals", "enabled=1=1\n", false, 8470},
  };
  for (const Case& c : cases) {
    const RemoteConfig config = ParseRemoteConfig(c.text);
    EXPECT_EQ(config.enabled, c.enabled) << c.name;
    EXPECT_EQ(config.port, c.port) << c.name;
  }
}

TEST(RemoteConfig, WritesTheExactTextAndReadsItBack) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultRemoteFile();
  // The saved text is exactly two lines in fixed order, each ending in a newline.
  EXPECT_EQ(spectrum_ui::SerializeRemoteConfig({true, 9001}), "enabled=1\nport=9001\n");
  EXPECT_EQ(spectrum_ui::LoadRemoteConfig(path).port, 8470);  // no file yet: the defaults
  ASSERT_TRUE(spectrum_ui::SaveRemoteConfig(path, {true, 9001}));
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""), "enabled=1\nport=9001\n");
  const RemoteConfig back = spectrum_ui::LoadRemoteConfig(path);
  EXPECT_TRUE(back.enabled);
  EXPECT_EQ(back.port, 9001);
  // The save goes through a .tmp file, which must not remain afterwards.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // An empty path makes the save fail.
  EXPECT_FALSE(spectrum_ui::SaveRemoteConfig("", {}));
}

TEST(RemoteConfig, LocalNamesFollowTheHostName) {
  struct Case {
    const char* host;
    const char* local;
  };
  // A host's first label gets .local appended, and any domain part is dropped. A space, a
  // non-ASCII byte or an empty first label yields an empty name.
  const Case cases[] = {{"studio", "studio.local"},
                        {"studio.example.org", "studio.local"},
                        {"studio.local", "studio.local"},
                        {"mix-2", "mix-2.local"},
                        {"my studio", ""},
                        {"", ""},
                        {".local", ""},
                        {"caf\xC3\xA9", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(spectrum::RemoteServer::LocalNameOf(c.host), c.local) << c.host;
  // HostName returns a name that contains no dot at all.
  EXPECT_EQ(spectrum::RemoteServer::HostName().find('.'), std::string::npos);
}

TEST(RemoteDisplay, SwitchingOffWhileDisabledLeavesTheFileUntouched) {
  test_support::TempHome home;
  const std::string path = spectrum_ui::DefaultRemoteFile();
  // CRLF endings and an unknown key let the test detect any rewrite, because a rewrite would
  // produce the plain two-line form.
  const std::string odd = "enabled=0\r\nport=9100\r\nnote=kept\r\n";
  ASSERT_TRUE(kelsarn_files::WriteFileAtomically(path, odd));
  SpectrumAnalyzer plug({});
  plug.SetRemoteDisplay(false);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""), odd);
  EXPECT_FALSE(plug.ReadRemote().running);
}

// A port that this test holds open on all interfaces, as another program would.
class HeldPort {
 public:
  HeldPort() {
    // SOCK_CLOEXEC keeps this socket out of programs that the tests start.
    socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The zeroed address leaves the port at 0, so the kernel picks a free port, which getsockname
    // then reads back.
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof a;
    // If any step fails, boundPort stays 0, which the range assertions in the tests catch.
    if (::bind(socketFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::listen(socketFd, 1) == 0 &&
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      boundPort = ntohs(a.sin_port);
  }
  // Closing the socket frees the port, which lets tests take a port that was free a moment before.
  ~HeldPort() { ::close(socketFd); }
  int port() const { return boundPort; }

 private:
  int socketFd = -1;
  int boundPort = 0;
};

TEST(RemoteDisplay, APortInUseKeepsTheChoiceAndSaysWhy) {
  test_support::TempHome home;
  HeldPort held;
  // The kernel's port must lie in the range the config accepts, otherwise loading would fall back
  // to the default port.
  ASSERT_GE(held.port(), 1024);
  ASSERT_LE(held.port(), 65000);
  const std::string path = spectrum_ui::DefaultRemoteFile();
  ASSERT_TRUE(spectrum_ui::SaveRemoteConfig(path, {false, held.port()}));
  SpectrumAnalyzer plug({});
  // With the port occupied, switching on still records enabled=1, but the server does not run,
  // reports port 0, and explains that the port is in use and will be retried.
  plug.SetRemoteDisplay(true);

  const SpectrumAnalyzer::RemoteStatus status = plug.ReadRemote();
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.port, 0);
  EXPECT_NE(status.serverText.find("already in use"), std::string::npos) << status.serverText;
  EXPECT_NE(status.serverText.find("trying again"), std::string::npos) << status.serverText;
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""),
            "enabled=1\nport=" + std::to_string(held.port()) + "\n");

  // Switching off writes enabled=0 and clears the server message.
  plug.SetRemoteDisplay(false);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""),
            "enabled=0\nport=" + std::to_string(held.port()) + "\n");
  EXPECT_TRUE(plug.ReadRemote().serverText.empty());
}

TEST(RemoteDisplay, AnEnabledFileStartsTheServerAtConstruction) {
  test_support::TempHome home;
  int port = 0;
  {
    HeldPort probe;  // a port that was free a moment ago
    port = probe.port();
  }
  ASSERT_TRUE(spectrum_ui::SaveRemoteConfig(spectrum_ui::DefaultRemoteFile(), {true, port}));
  SpectrumAnalyzer plug({});
  const SpectrumAnalyzer::RemoteStatus status = plug.ReadRemote();
  EXPECT_TRUE(status.running) << status.serverText;
  EXPECT_EQ(status.port, port);
  EXPECT_EQ(status.clients, 0);
  // The frame text must contain the port right after a colon and before a closing quote.
  EXPECT_NE(plug.RemoteFrame().find(":" + std::to_string(port) + "\""), std::string::npos);
}

TEST(RemoteDisplay, TheProbeServesOnlyItsOwnPortAndLeavesRemoteCfgAlone) {
  test_support::TempHome home;
  int userPort = 0;
  {
    HeldPort probe;  // a port that was free a moment ago
    userPort = probe.port();
  }
  const std::string path = spectrum_ui::DefaultRemoteFile();
  ASSERT_TRUE(spectrum_ui::SaveRemoteConfig(path, {true, userPort}));
  const auto written = std::filesystem::last_write_time(path);

  int output = -1;
  // The probe is told to serve on port 0, so it cannot collide with the user's saved port.
  const pid_t pid =
      test_support::StartProgram(PLUGIN_PROBE_PATH, "", output, {"--serve", "4", "--port", "0"});
  ASSERT_GT(pid, 0);
  std::string text;
  // Reads the probe's output for up to 30 s until a whole "serving on port" line has arrived. The
  // 50 ms poll keeps the deadline checked even when no output comes.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::size_t at = std::string::npos;
  while ((at = text.find("serving on port ")) == std::string::npos ||
         text.find('\n', at) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) break;
    pollfd p{output, POLLIN, 0};
    char buffer[4096];
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(output, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // 16 is the length of "serving on port ", so atoi starts at the digits. If no such line arrived,
  // the port is 0.
  const int probePort = at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 16);
  EXPECT_GT(probePort, 0) << text;
  EXPECT_NE(probePort, userPort);
  // Nothing may listen on the user's saved port, because the probe must not start the configured
  // server.
  EXPECT_FALSE(remote_test::Socket(userPort).connected());
  if (probePort > 0) {
    EXPECT_EQ(remote_test::Fetch(probePort, "/frame.json").rfind("HTTP/1.1 200", 0), 0u);
  }
  // Waits up to 60 s for the probe to exit, and requires a normal exit with status 0.
  const int status = test_support::AwaitProgram(pid, output, text, std::chrono::seconds(60));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_EQ(kelsarn_files::ReadWholeFile(path).value_or(""),
            "enabled=1\nport=" + std::to_string(userPort) + "\n");
  // An unchanged modification time shows that the file was not rewritten, even with identical
  // content.
  EXPECT_EQ(std::filesystem::last_write_time(path), written);
}

// Eight clients following the plug-in's server, each past its first frame.
std::vector<std::unique_ptr<remote_test::Socket>> EightStreams(int port) {
  std::vector<std::unique_ptr<remote_test::Socket>> streams;
  for (int i = 0; i < 8; ++i) {
    streams.push_back(std::make_unique<remote_test::Socket>(port));
    streams.back()->Send(remote_test::Get("/events"));
    streams.back()->ReadEvents(1, std::chrono::seconds(5));
  }
  return streams;
}

// Learns a free port and saves it with the display disabled, so the plug-in starts off and the
// test switches it on.
int FreePortInConfig() {
  int port = 0;
  {
    HeldPort probe;
    port = probe.port();
  }
  spectrum_ui::SaveRemoteConfig(spectrum_ui::DefaultRemoteFile(), {false, port});
  return port;
}

TEST(RemoteDisplay, SwitchingOffWhileClientsStreamEndsThemAndRecordsIt) {
  test_support::TempHome home;
  const int port = FreePortInConfig();
  SpectrumAnalyzer plug({});
  plug.SetRemoteDisplay(true);
  ASSERT_TRUE(plug.ReadRemote().running) << plug.ReadRemote().serverText;
  auto streams = EightStreams(port);
  for (auto& stream : streams) ASSERT_GE(remote_test::EventsIn(stream->received).size(), 1u);
  EXPECT_EQ(plug.ReadRemote().clients, 8);

  // Switching off with eight streaming clients must return within a second, close every stream
  // within two seconds, and save enabled=0.
  const auto start = std::chrono::steady_clock::now();
  plug.SetRemoteDisplay(false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  for (auto& stream : streams) EXPECT_TRUE(stream->ClosedWithin(std::chrono::seconds(2)));
  EXPECT_FALSE(plug.ReadRemote().running);
  EXPECT_EQ(kelsarn_files::ReadWholeFile(spectrum_ui::DefaultRemoteFile()).value_or(""),
            "enabled=0\nport=" + std::to_string(port) + "\n");
}

TEST(RemoteDisplay, ThePlugInsDestructionEndsEveryStream) {
  test_support::TempHome home;
  const int port = FreePortInConfig();
  auto plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
  plug->SetRemoteDisplay(true);
  auto streams = EightStreams(port);
  const auto start = std::chrono::steady_clock::now();
  // Destruction must finish within 3 s and close every stream.
  plug.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  for (auto& stream : streams) EXPECT_TRUE(stream->ClosedWithin(std::chrono::seconds(2)));
  // Switched on, the display stays on for the next start.
  EXPECT_TRUE(spectrum_ui::LoadRemoteConfig(spectrum_ui::DefaultRemoteFile()).enabled);
}

}  // namespace
