#pragma once
// Headless Chromium driven over its debugging pipe, for tests and benchmarks of pages the
// program serves. It runs with --no-sandbox only because CI runs as root, where the sandbox
// refuses to start. Stopped by its pid.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

namespace test_support {

using nlohmann::json;
using namespace std::chrono_literals;

inline constexpr const char* kChromium = "/usr/bin/chromium";

// Headless Chromium driven over --remote-debugging-pipe: commands go to its descriptor 3,
// answers come from its descriptor 4, each message ending in a NUL byte.
class Chromium {
 public:
  explicit Chromium(const std::string& profile) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    browserPid = ::fork();
    if (browserPid == 0) {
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
    toBrowser = toChild[1];
    fromBrowser = fromChild[0];
  }

  ~Chromium() {
    if (browserPid > 0) {
      Call("Browser.close", json::object(), {}, 5s);
      for (int i = 0; i < 100; ++i) {
        if (::waitpid(browserPid, nullptr, WNOHANG) == browserPid) {
          browserPid = -1;
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
      if (browserPid > 0) {
        ::kill(browserPid, SIGKILL);
        ::waitpid(browserPid, nullptr, 0);
      }
    }
    if (toBrowser >= 0) ::close(toBrowser);
    if (fromBrowser >= 0) ::close(fromBrowser);
  }

  bool started() const { return browserPid > 0; }

  // The result of one command, or nothing when no answer came within the limit.
  std::optional<json> Call(const std::string& method, const json& params,
                           const std::string& session, std::chrono::milliseconds limit) {
    json message = {{"id", ++lastId}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    if (::write(toBrowser, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      const std::size_t nul = pending.find('\0');
      if (nul != std::string::npos) {
        const json answer = json::parse(pending.substr(0, nul), nullptr, false);
        pending.erase(0, nul + 1);
        if (answer.is_object() && answer.value("id", -1) == lastId)
          return answer.contains("result") ? answer["result"] : json();
        continue;
      }
      pollfd p{fromBrowser, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fromBrowser, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

 private:
  pid_t browserPid = -1;
  int toBrowser = -1;
  int fromBrowser = -1;
  int lastId = 0;
  std::string pending;
};

// The value of a script expression in the page of `session` (returned by value), or nothing.
inline std::optional<json> Evaluate(Chromium& browser, const std::string& session,
                                    const std::string& expression) {
  const auto result = browser.Call(
      "Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session, 10s);
  if (!result || !result->contains("result") || !(*result)["result"].contains("value"))
    return std::nullopt;
  return (*result)["result"]["value"];
}

// Opens a page and attaches to it; the session id, or empty when that failed.
inline std::string OpenPage(Chromium& browser, const std::string& url) {
  const auto target = browser.Call("Target.createTarget", {{"url", url}}, {}, 60s);
  if (!target || !target->contains("targetId")) return {};
  const auto attached = browser.Call(
      "Target.attachToTarget", {{"targetId", (*target)["targetId"]}, {"flatten", true}}, {}, 30s);
  if (!attached || !attached->contains("sessionId")) return {};
  return (*attached)["sessionId"].get<std::string>();
}

}  // namespace test_support
