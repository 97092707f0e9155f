/*
 * Checks the JSON text of one remote frame, built either straight from a hand-filled Snapshot
 * through RemoteFrameJson or from a whole SpectrumAnalyzer through RemoteFrame. The plug-in tests
 * make a TempHome before the analyser and feed it with remote_test::FeedTone, which returns only
 * once the engine has analysed the tone, so the snapshot and the frame agree. Frames are parsed
 * with nlohmann::json, except where a test compares exact bytes. The tests cover number
 * formatting, loudness and spectrum contents, sequence numbers, the running and valid state,
 * channel layouts, name escaping and locale independence.
 */
#include "plugin/remote/remote_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "plugin/spectrum_analyzer.h"
#include "tests/common/comma_locale.h"
#include "tests/common/temp_home.h"
#include "tests/plugin/device_control_fixture.h"
#include "tests/plugin/remote_fixture.h"

namespace {

using nlohmann::json;
// Values that are not finite; both number writers are expected to turn them into JSON null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts from an empty string so that the result is exactly what Number appends; N2 does the same
// for Number2.
std::string N1(double v) {
  std::string out;
  spectrum::remote::Number(out, v);
  return out;
}

std::string N2(double v) {
  std::string out;
  spectrum::remote::Number2(out, v);
  return out;
}

// Parses a frame built from a bare snapshot, with the two float arguments at -200 and the last
// argument at 7, so a test only fills in what it checks.
json Frame(const spectrum::Snapshot& s, const spectrum::RemoteSettings& settings = {},
           const spectrum::LoudnessHistory::Trace& trace = {}) {
  return json::parse(spectrum::RemoteFrameJson(s, trace, -200.0f, -200.0f, settings, 7));
}

TEST(RemoteFrame, NumbersAreWrittenWithFixedDecimals) {
  struct Case {
    double value;
    const char* one;
    const char* two;
  };
  // One-decimal output turns -199.96 into null while -199.94 stays, writes -0.04 as "0.0" rather
  // than "-0.0", and caps 1e12 at 1000000.0 but nulls -1e12. Two-decimal output keeps both low
  // values and caps at ±1000000.00.
  const Case cases[] = {
      {-199.96, "null", "-199.96"},
      {-199.94, "-199.9", "-199.94"},
      {-14, "-14.0", "-14.00"},
      {-0.05, "-0.1", "-0.05"},
      {-0.04, "0.0", "-0.04"},
      {0.04, "0.0", "0.04"},
      {0.05, "0.1", "0.05"},
      {0.994, "1.0", "0.99"},
      {-240, "null", "-240.00"},
      {kNaN, "null", "null"},
      {kInf, "null", "null"},
      {-kInf, "null", "null"},
      {1e12, "1000000.0", "1000000.00"},
      {-1e12, "null", "-1000000.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(N1(c.value), c.one) << c.value;
    EXPECT_EQ(N2(c.value), c.two) << c.value;
    // Every one-decimal result, "null" included, must be valid JSON on its own.
    EXPECT_NO_THROW(json::parse(N1(c.value))) << c.value;
  }
}

TEST(RemoteFrame, BeforeAnyAudioTheLoudnessIsNullAndTheHistoryEmpty) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  const json f = json::parse(plug.RemoteFrame());
  EXPECT_EQ(f["v"], 1);
  EXPECT_TRUE(f["valid"].get<bool>());
  // A fresh analyser reports 48000 before any sample rate is set.
  EXPECT_EQ(f["sr"], 48000);
  for (const char* key : {"m", "s", "i", "lra", "tp", "maxM", "maxS"})
    EXPECT_TRUE(f["loud"][key].is_null()) << key;
  EXPECT_EQ(f["loud"]["hist"]["sec"], 0.0);
  EXPECT_TRUE(f["loud"]["hist"]["m"].empty());
  EXPECT_TRUE(f["loud"]["hist"]["s"].empty());
  EXPECT_EQ(f["loud"]["target"], -14.0);
  EXPECT_EQ(f["loud"]["targetName"], "STREAM");
  // The spectrum always has 160 columns spanning 20 Hz to 20 kHz, even while empty.
  EXPECT_EQ(f["spec"]["l"].size(), 160u);
  EXPECT_EQ(f["spec"]["r"].size(), 160u);
  EXPECT_EQ(f["spec"]["lo"], 20);
  EXPECT_EQ(f["spec"]["hi"], 20000);
}

TEST(RemoteFrame, ATonePutsTheEngineValuesAndSettingsIntoTheFrame) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // The test expects loudness-target choice 5 to be named CUSTOM and to take its level from
  // kCustomTarget.
  plug.SendParameterValueFromUI(kLoudnessTarget, plug.GetParam(kLoudnessTarget)->ToNormalized(5));
  plug.SendParameterValueFromUI(kCustomTarget, plug.GetParam(kCustomTarget)->ToNormalized(-20));
  // Two seconds of a 1 kHz tone at -20 dB, so the history should cover about 2.0 s.
  remote_test::FeedTone(plug, 2.0, -20.0);
  const spectrum::Snapshot s = plug.worker->copySnapshot();
  const json f = json::parse(plug.RemoteFrame());
  EXPECT_NEAR(f["loud"]["m"].get<double>(), s.momentary, 0.05);
  // The frame's true peak is the larger of the two channels' peaks.
  EXPECT_NEAR(f["loud"]["tp"].get<double>(), std::max(s.truePeak[0], s.truePeak[1]), 0.05);
  EXPECT_EQ(f["loud"]["targetName"], "CUSTOM");
  EXPECT_EQ(f["loud"]["target"], -20.0);
  EXPECT_EQ(f["vuRef"], plug.GetParam(kVuReference)->Value());
  EXPECT_FALSE(f["loud"]["hist"]["m"].empty());
  EXPECT_NEAR(f["loud"]["hist"]["sec"].get<double>(), 2.0, 0.15);
  // With no port passed, the name is the host name, a UTF-8 middle dot, and " App :0".
  EXPECT_EQ(f["name"], spectrum::RemoteServer::HostName() + " \xC2\xB7 App :0");
  // The 1 kHz column is the loudest of the spectrum.
  const json& l = f["spec"]["l"];
  // Skips null columns, including a null in the first position, when looking for the loudest.
  std::size_t loudest = 0;
  for (std::size_t i = 0; i < l.size(); ++i)
    if (!l[i].is_null() && (l[loudest].is_null() || l[i].get<double>() > l[loudest].get<double>()))
      loudest = i;
  // Column i spans 20·1000^(i/160) to 20·1000^((i+1)/160) Hz. For column 90 the centre is
  // 20·1000^(90.5/160), about 995 Hz, which is within the 0.1-octave tolerance of 1 kHz.
  const double centre = 20.0 * std::pow(1000.0, (static_cast<double>(loudest) + 0.5) / 160.0);
  EXPECT_NEAR(std::log2(centre / 1000.0), 0.0, 0.1) << centre;
}

TEST(RemoteFrame, ConsecutiveFramesHaveConsecutiveSequenceNumbers) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // Each RemoteFrame call takes the next number, starting at 1 for a new analyser.
  const auto first = json::parse(plug.RemoteFrame())["seq"].get<std::uint64_t>();
  const auto second = json::parse(plug.RemoteFrame())["seq"].get<std::uint64_t>();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, first + 1);
}

// A running stream's frame keeps every member it had, to the byte; one more says it runs. A
// stream that does not run says so and why, and its frozen values are not marked valid.
TEST(RemoteFrame, TheAudioStateIsSaidAndAStreamNotRunningIsNotValid) {
  spectrum::Snapshot s;
  s.momentary = -23.0;
  spectrum::RemoteSettings settings;
  // Asserts the exact bytes and order of the state members in a running frame, which has no reason
  // member.
  const std::string running = spectrum::RemoteFrameJson(s, {}, -200, -200, settings, 5);
  EXPECT_NE(running.find(",\"valid\":true,\"running\":true,\"dropped\":0,"), std::string::npos)
      << running;
  EXPECT_EQ(running.find("\"reason\""), std::string::npos);

  settings.running = false;
  settings.reason = "the input is no longer listed";
  const std::string stopped = spectrum::RemoteFrameJson(s, {}, -200, -200, settings, 5);
  const json f = json::parse(stopped);
  EXPECT_FALSE(f["running"].get<bool>());
  EXPECT_FALSE(f["valid"].get<bool>());
  EXPECT_EQ(f["reason"], "the input is no longer listed");
  EXPECT_EQ(f["loud"]["m"], -23.0);  // the frozen values are still there, not marked valid
  // Apart from the state, the frames are the same.
  std::string expected = running;
  // Rebuilds the expected stopped frame by replacing only the state fragment, so every other byte
  // must be identical.
  expected.replace(
      expected.find("\"valid\":true,\"running\":true"),
      std::string("\"valid\":true,\"running\":true").size(),
      "\"valid\":false,\"running\":false,\"reason\":\"the input is no longer listed\"");
  EXPECT_EQ(stopped, expected);
}

// The plug-in's frames follow the host's stream: not running with the host's reason during an
// outage, running again (and valid) once it is back. Without a host the analysis is fed by
// whoever made the plug-in and counts as running.
TEST(RemoteFrame, FramesFollowTheHostsStreamThroughAnOutage) {
  test_support::TempHome home;
  SpectrumAnalyzer plug({});
  // Before any host link is set, the frame already counts as running.
  EXPECT_TRUE(json::parse(plug.RemoteFrame())["running"].get<bool>());
  auto host = std::make_unique<plugin_test::StandInHost>();
  plugin_test::StandInHost* stream = host.get();
  stream->state.running = true;
  stream->state.input = "Monitor of Studio";
  stream->state.streamRate = 48000;
  plug.SetHostLink(std::move(host));
  plug.OnIdle();
  json f = json::parse(plug.RemoteFrame());
  EXPECT_TRUE(f["running"].get<bool>());
  EXPECT_TRUE(f["valid"].get<bool>());

  stream->state.running = false;
  stream->state.error = "the stream was lost";
  plug.OnIdle();
  f = json::parse(plug.RemoteFrame());
  EXPECT_FALSE(f["running"].get<bool>());
  EXPECT_FALSE(f["valid"].get<bool>());
  EXPECT_EQ(f["reason"], "the stream was lost");

  stream->state.running = true;
  stream->state.error.clear();
  plug.OnIdle();
  f = json::parse(plug.RemoteFrame());
  EXPECT_TRUE(f["running"].get<bool>());
  EXPECT_TRUE(f["valid"].get<bool>());
  // The reason member disappears again once the stream runs.
  EXPECT_FALSE(f.contains("reason"));
}

TEST(RemoteFrame, StereoAndSurroundListTheirChannelsAndPairs) {
  spectrum::Snapshot stereo;
  stereo.correlation = 0.5;
  stereo.correlationValid = true;
  const json a = Frame(stereo);
  EXPECT_EQ(a["fmt"], "STEREO");
  ASSERT_EQ(a["ch"].size(), 2u);
  EXPECT_EQ(a["ch"][0]["n"], "L");
  EXPECT_EQ(a["ch"][1]["n"], "R");
  EXPECT_FALSE(a["ch"][1]["lfe"].get<bool>());
  ASSERT_EQ(a["pairs"].size(), 1u);
  // A pair names both channels and carries the correlation along with its validity flag.
  EXPECT_EQ(a["pairs"][0], json::parse(R"({"a":"L","b":"R","c":0.5,"ok":true})"));

  spectrum::Snapshot surround;
  surround.surround.format = spectrum::ChannelFormat::Surround51;
  surround.surround.channels = 6;
  // Only channel 4's true peak is set, and the frame's tp is expected to report it.
  surround.surround.truePeak[4] = -3.0;
  const json b = Frame(surround);
  EXPECT_EQ(b["fmt"], "5.1");
  ASSERT_EQ(b["ch"].size(), 6u);
  const char* names[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(b["ch"][i]["n"], names[i]) << i;
    EXPECT_EQ(b["ch"][i]["lfe"].get<bool>(), i == 3) << i;
  }
  // A 5.1 frame lists four pairs; the first is L/R and the second starts with Ls.
  ASSERT_EQ(b["pairs"].size(), 4u);
  EXPECT_EQ(b["pairs"][0]["a"], "L");
  EXPECT_EQ(b["pairs"][0]["b"], "R");
  EXPECT_EQ(b["pairs"][1]["a"], "Ls");
  EXPECT_EQ(b["loud"]["tp"], -3.0);  // the surround channel's true peak counts
}

TEST(RemoteFrame, SpectrumColumnsAboveHalfTheRateAreNull) {
  spectrum::Snapshot s;
  // At 32 kHz the limit is 16 kHz, and a 4096-point FFT gives 2049 bins. A column is null when its
  // geometric centre is at or above 16 kHz. Column 154 is centred near 15.77 kHz and column 155
  // near 16.47 kHz, so columns 155 to 159 are null.
  s.sampleRate = 32000;
  s.fftSize = 4096;
  s.spectrum[0].assign(2049, -50.0f);
  s.spectrum[1].assign(2049, -60.0f);
  const json f = Frame(s);
  EXPECT_EQ(f["sr"], 32000);
  for (std::size_t i = 0; i < 160; ++i) {
    const double lo = 20.0 * std::pow(1000.0, i / 160.0);
    const double hi = 20.0 * std::pow(1000.0, (i + 1) / 160.0);
    const bool above = std::sqrt(lo * hi) >= 16000.0;
    EXPECT_EQ(f["spec"]["l"][i].is_null(), above) << i;
    if (!above) {
      EXPECT_EQ(f["spec"]["l"][i], -50.0) << i;
      EXPECT_EQ(f["spec"]["r"][i], -60.0) << i;
    }
  }
}

TEST(RemoteFrame, NamesAreEscapedAndInvalidBytesReplaced) {
  struct Case {
    const char* name;
    std::string raw;
    std::string parsed;
  };
  // The control-character literal is split so that \x01 is not read together with "d" as one hex
  // escape, and its length of 8 keeps every byte. Tab, newline and \x01 each become a space while
  // \x7f is kept, and each invalid byte, including a truncated trailing lead byte, becomes '?'.
  const Case cases[] = {
      {"quote", "say \"hi\"", "say \"hi\""},
      {"backslash", "a\\b", "a\\b"},
      {"controls",
       std::string("a\tb\nc\x01"
                   "d\x7f",
                   8),
       "a b c d\x7f"},
      {"utf-8 kept", "Caf\xC3\xA9 \xC2\xB7", "Caf\xC3\xA9 \xC2\xB7"},
      {"invalid bytes", "st\xFFudio\xC3", "st?udio?"},
  };
  for (const Case& c : cases) {
    spectrum::RemoteSettings settings;
    settings.name = c.raw;
    const std::string text = spectrum::RemoteFrameJson({}, {}, -200, -200, settings, 1);
    // The whole frame must stay on a single line, so any newline in the name has to be replaced.
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.name;
    json f;
    ASSERT_NO_THROW(f = json::parse(text)) << c.name;
    EXPECT_EQ(f["name"], c.parsed) << c.name;
  }
}

TEST(RemoteFrame, ACommaDecimalLocaleChangesNothing) {
  spectrum::Snapshot s;
  s.momentary = -23.45;
  s.correlation = 0.25;
  const std::string plain = spectrum::RemoteFrameJson(s, {}, -12.5f, -200, {}, 3);
  // The frame must be byte-for-byte the same under a comma-decimal locale, and that includes the
  // float argument -12.5.
  test_support::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active());
  EXPECT_EQ(spectrum::RemoteFrameJson(s, {}, -12.5f, -200, {}, 3), plain);
}

}  // namespace
