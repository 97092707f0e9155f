// The remote page in a real browser: headless Chromium opens it against a running server fed by
// a tone and is asked, through its debugging pipe, what the page shows. Chromium runs with
// --no-sandbox only because CI runs as root, where its sandbox refuses to start.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/remote_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kChromium = "/usr/bin/chromium";

// Headless Chromium driven over --remote-debugging-pipe: commands go to its descriptor 3,
// answers come from its descriptor 4, each message ending in a NUL byte.
class Chromium {
 public:
  explicit Chromium(const std::string& profile) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 3);
      ::dup2(fromChild[1], 4);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string dataDir = "--user-data-dir=" + profile;
      const char* args[] = {kChromium,
                            "--headless",
                            "--no-sandbox",
                            "--disable-gpu",
                            "--no-first-run",
                            "--remote-debugging-pipe",
                            "--window-size=1000,700",
                            dataDir.c_str(),
                            "about:blank",
                            nullptr};
      ::execv(kChromium, const_cast<char* const*>(args));
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    write_ = toChild[1];
    read_ = fromChild[0];
  }

  ~Chromium() {
    if (pid_ > 0) {
      Call("Browser.close", json::object(), {}, 5s);
      for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    if (write_ >= 0) ::close(write_);
    if (read_ >= 0) ::close(read_);
  }

  bool started() const { return pid_ > 0; }

  // The result of one command, or nothing when no answer came within the limit.
  std::optional<json> Call(const std::string& method, const json& params,
                           const std::string& session, std::chrono::milliseconds limit) {
    json message = {{"id", ++lastId_}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    if (::write(write_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return std::nullopt;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      const std::size_t nul = pending_.find('\0');
      if (nul != std::string::npos) {
        const json answer = json::parse(pending_.substr(0, nul), nullptr, false);
        pending_.erase(0, nul + 1);
        if (answer.is_object() && answer.value("id", -1) == lastId_)
          return answer.contains("result") ? answer["result"] : json();
        continue;
      }
      pollfd p{read_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(read_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int write_ = -1;
  int read_ = -1;
  int lastId_ = 0;
  std::string pending_;
};

// What the page shows: its momentary readout, its state line and how many canvas pixels are
// brighter than the page's dark background.
constexpr const char* kInspect = R"js((() => {
  const c = document.getElementById("view");
  const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let ink = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] > 40 || d[i + 1] > 40 || d[i + 2] > 40) ink++;
  return JSON.stringify({m: document.getElementById("m").textContent,
                         state: document.getElementById("state").textContent, ink: ink});
})())js";

TEST(RemotePage, ChromiumShowsTheEnginesMomentaryLoudnessAndDrawsTheCanvas) {
  if (::access(kChromium, X_OK) != 0)
    GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  remote_test::FeedTone(plug, 3.0, -20.0);
  const double momentary = plug.worker->copySnapshot().momentary;
  ASSERT_TRUE(std::isfinite(momentary));

  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  spectrum::RemoteServer server(
      0, [&plug](std::int32_t port) { return plug.RemoteFrame(port); }, limits);
  ASSERT_GT(server.port.load(), 0) << server.StatusText();

  Chromium browser(home.path() + "/chromium");
  ASSERT_TRUE(browser.started());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port.load()) + "/";
  const auto target = browser.Call("Target.createTarget", {{"url", url}}, {}, 60s);
  ASSERT_TRUE(target && target->contains("targetId")) << "no page target";
  const auto attached = browser.Call(
      "Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {}, 30s);
  ASSERT_TRUE(attached && attached->contains("sessionId")) << "could not attach";
  const std::string session = (*attached)["sessionId"];

  json shown;
  const auto end = Clock::now() + 30s;
  while (Clock::now() < end) {
    const auto result = browser.Call(
        "Runtime.evaluate", {{"expression", kInspect}, {"returnByValue", true}}, session, 10s);
    if (result && result->contains("result") && (*result)["result"].contains("value")) {
      shown = json::parse((*result)["result"]["value"].get<std::string>(), nullptr, false);
      if (shown.is_object() && shown["m"] != "\xE2\x80\x94" && shown["ink"].get<int>() > 0) break;
    }
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(shown.is_object()) << "the page never answered";
  const std::string m = shown["m"];
  char* parsedEnd = nullptr;
  const double value = std::strtod(m.c_str(), &parsedEnd);
  ASSERT_NE(parsedEnd, m.c_str()) << "momentary readout: " << m;
  EXPECT_NEAR(value, momentary, 0.1) << shown.dump();
  EXPECT_GT(shown["ink"].get<int>(), 2000) << shown.dump();
  EXPECT_NE(shown["state"].get<std::string>().find("48000 Hz"), std::string::npos) << shown.dump();
  EXPECT_EQ(server.clients.load(), 1);
}

}  // namespace
