// The remote page in a real browser: headless Chromium opens it against a running server fed by
// a tone and is asked, through its debugging pipe, what the page shows.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "tests/common/headless_chromium.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/device_control_fixture.h"
#include "tests/plugin/remote_fixture.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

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

// Serves `plug`'s frames and opens the page in headless Chromium: what it shows once `done`
// holds for it (or the last it showed, after 30 s); null when the page never answered.
json PageShows(SpectrumAnalyzer& plug, const std::string& folder,
               const std::function<bool(const json&)>& done) {
  spectrum::RemoteServerLimits limits;
  limits.bindAddress = "127.0.0.1";
  spectrum::RemoteServer server(
      0, [&plug](std::int32_t port) { return plug.RemoteFrame(port); }, limits);
  EXPECT_GT(server.port.load(), 0) << server.StatusText();
  test_support::Chromium browser(folder);
  EXPECT_TRUE(browser.started());
  const std::string session = test_support::OpenPage(
      browser, "http://127.0.0.1:" + std::to_string(server.port.load()) + "/");
  EXPECT_FALSE(session.empty()) << "could not open the page";
  if (session.empty()) return json();
  json shown;
  const auto end = Clock::now() + 30s;
  while (Clock::now() < end) {
    if (const auto value = test_support::Evaluate(browser, session, kInspect)) {
      shown = json::parse(value->get<std::string>(), nullptr, false);
      if (shown.is_object() && done(shown)) break;
    }
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(server.clients.load(), 1);
  return shown.is_object() ? shown : json();
}

TEST(RemotePage, ChromiumShowsTheEnginesMomentaryLoudnessAndDrawsTheCanvas) {
  if (::access(test_support::kChromium, X_OK) != 0)
    GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  remote_test::FeedTone(plug, 3.0, -20.0);
  const double momentary = plug.worker->copySnapshot().momentary;
  ASSERT_TRUE(std::isfinite(momentary));

  const json shown = PageShows(plug, home.path() + "/chromium", [](const json& shown) {
    return shown["m"] != "\xE2\x80\x94" && shown["ink"].get<int>() > 0;
  });
  ASSERT_TRUE(shown.is_object()) << "the page never answered";
  const std::string m = shown["m"];
  char* parsedEnd = nullptr;
  const double value = std::strtod(m.c_str(), &parsedEnd);
  ASSERT_NE(parsedEnd, m.c_str()) << "momentary readout: " << m;
  EXPECT_NEAR(value, momentary, 0.1) << shown.dump();
  EXPECT_GT(shown["ink"].get<int>(), 2000) << shown.dump();
  EXPECT_NE(shown["state"].get<std::string>().find("48000 Hz"), std::string::npos) << shown.dump();
}

// During an outage the page says the stream does not run, and why, where it shows the rate of
// one that runs: the values it shows are frozen.
TEST(RemotePage, ChromiumSaysAStreamThatDoesNotRunIsNotRunningAndWhy) {
  if (::access(test_support::kChromium, X_OK) != 0)
    GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  remote_test::FeedTone(plug, 1.0, -20.0);
  auto host = std::make_unique<plugin_test::StandInHost>();
  host->state.input = "Monitor of Studio";
  host->state.streamRate = 48000;
  host->state.error = "the input is no longer listed";
  plug.SetHostLink(std::move(host));
  plug.OnIdle();

  const std::string said = "NOT RUNNING \xC2\xB7 THE INPUT IS NO LONGER LISTED";
  const json shown = PageShows(plug, home.path() + "/chromium",
                               [&](const json& shown) { return shown["state"] == said; });
  ASSERT_TRUE(shown.is_object()) << "the page never answered";
  EXPECT_EQ(shown["state"], said) << shown.dump();
}

}  // namespace
