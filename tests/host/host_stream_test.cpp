// The host against a real sound server: a private PulseAudio with a 1 kHz sine source.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <variant>

#include "host/iplug_app_host.h"
#include "host/preferences_dialog.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/tone_player.h"
#include "tests/host/host_stream_fixture.h"

namespace {

using namespace host_test;

constexpr const char* kSine = "Sine source at 1000 Hz";

// The frequency of the strongest bin of the left spectrum, once a full snapshot of at least
// `seconds` of audio is published; 0 when none arrives in time.
double PeakFrequency(SpectrumAnalyzer& plug, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const spectrum::Snapshot snapshot = plug.worker->copySnapshot();
    const std::vector<float>& left = snapshot.spectrum[0];
    if (snapshot.seconds >= seconds && left.size() > 2) {
      const auto peak = std::max_element(left.begin() + 1, left.end());
      if (*peak > -100.0f) {
        const double bin = static_cast<double>(peak - left.begin());
        return bin * snapshot.sampleRate / static_cast<double>(snapshot.fftSize);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// The box that asks to check the settings, with the reason the log gives.
std::string CheckBox(const std::string& reason) {
  return "Error: Please check the audio settings: " + reason + ".";
}

// The recording streams the test's sound server has open, as its own tool lists them.
int RecordingStreams() {
  FILE* list = ::popen("pactl list short source-outputs 2>/dev/null", "r");
  if (list == nullptr) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(list)) != EOF;) lines += c == '\n';
  return ::pclose(list) == 0 ? lines : -1;
}

// Waits (bounded) until the server lists `count` recording streams; the last count seen.
int AwaitRecordingStreams(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int seen = RecordingStreams();
  while (seen != count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = RecordingStreams();
  }
  return seen;
}

// Nothing can be kept, but the analyser still measures: the program says so once, in a box and
// on stderr, and opens the default input on default settings.
TEST_F(HostStream, DataFolderThatIsAFileIsSaidOnceAndAudioStillOpens) {
  std::filesystem::create_directories(std::filesystem::path(home.dataFolder()).parent_path());
  std::ofstream(home.dataFolder(), std::ios::binary) << "not a folder";
  BoxRecorder recorder;
  testing::internal::CaptureStderr();
  IPlugAPPHost* host = IPlugAPPHost::Create();
  const bool started = host->Init();
  const bool opened = started && host->TryToChangeAudio();
  host->UpdateINI();
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(started);
  EXPECT_TRUE(opened) << host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRunning(*host));
  EXPECT_EQ(host->settings.bufferSize, iplug::AppState().bufferSize);
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].rfind("Error: The data folder cannot be used (Not a directory)", 0),
            0u)
      << recorder.boxes[0];
  EXPECT_NE(recorder.boxes[0].find(home.dataFolder()), std::string::npos);
  std::size_t said = 0;
  for (auto at = errors.find("data folder cannot be used"); at != std::string::npos;
       at = errors.find("data folder cannot be used", at + 1))
    ++said;
  EXPECT_EQ(said, 1u) << errors;
  EXPECT_EQ(ReadFile(home.dataFolder()), "not a folder");
}

TEST_F(HostStream, SineSourceReachesTheEngineAsA1kHzPeak) {
  WriteSettings(home.dataFolder(), std::string("[audio]\ndriver=0\nindev=") + kSine +
                                       "\nbuffer=512\nsr=44100\n[midi]\nindev=off\noutdev=off\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->HasAudio());
  const auto names = host->GetAudioInputNames();
  EXPECT_NE(std::find(names.begin(), names.end(), kSine), names.end());
  EXPECT_EQ(host->GetAudioInputChannels(kSine), 1u);

  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRunning(*host));
  EXPECT_TRUE(host->lastAudioError.empty());
  // The device runs at 48 kHz although the file said 44.1 kHz: the stream follows the device.
  EXPECT_EQ(host->streamSampleRate, 48000.0);
  EXPECT_EQ(host->settings.sampleRate, 48000u);
  EXPECT_EQ(host->activeSettings, host->settings);
  EXPECT_EQ(host->blocks.openedInputs, 1);  // a mono source
  EXPECT_EQ(host->blocks.openedOutputs, 0);

  const double peak = PeakFrequency(AnalyzerOf(*host->plug), 0.5);
  EXPECT_NEAR(peak, 1000.0, 6.0);
  EXPECT_GT(host->blocks.samplesElapsed, 0u);

  host->CloseAudio();
  EXPECT_FALSE(host->IsAudioRunning());
  EXPECT_TRUE(host->audioEnding.load());
  const std::uint32_t elapsed = host->blocks.samplesElapsed;
  EXPECT_EQ(elapsed % 64u, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host->blocks.samplesElapsed, elapsed);  // nothing after the stop

  host->UpdateINI();
  EXPECT_NE(ReadFile(home.dataFolder() + "/settings.ini").find("sr=48000\n"), std::string::npos);
}

TEST_F(HostStream, AnInputThatIsNotListedIsReportedAndKept) {
  WriteSettings(home.dataFolder(), "[audio]\nindev=Gone\noutdev=Gone too\n");
  BoxRecorder recorder;
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  // No other device stands in for the user's choice, neither now nor in settings.ini.
  EXPECT_FALSE(host->TryToChangeAudio());
  EXPECT_EQ(host->lastAudioError, "no input device named \"Gone\"");
  EXPECT_EQ(recorder.boxes, std::vector<std::string>{CheckBox(host->lastAudioError)});
  EXPECT_EQ(host->settings.inputDevice, "Gone");
  const std::string text = ReadFile(home.dataFolder() + "/settings.ini");
  EXPECT_NE(text.find("indev=Gone\noutdev=Gone too\n"), std::string::npos) << text;
  // An output that is not listed does not matter to an input-only stream.
  ASSERT_TRUE(host->SelectAudioInput(kSine, 1)) << host->lastAudioError;
  EXPECT_EQ(host->settings.outputDevice, "Gone too");
}

// settings.ini keeps the server's own name of the source beside the description the user reads:
// the source found by either, opened by its name, and never another under the same description.
TEST_F(HostStream, TheSourceIsKeptByTheServersNameBesideItsDescription) {
  struct Case {
    const char* what;
    const char* audio;    // the [audio] keys written before the start
    bool opens;
    const char* indev;    // what settings.ini says afterwards
    const char* insource;
  };
  const Case cases[] = {
      {"a file of an older version: found by its description",
       "indev=Monitor of Null Output\n", true, "Monitor of Null Output", "quiet.monitor"},
      {"a description that changed since: found by the name", "indev=Old Name\ninsource=sine\n",
       true, kSine, "sine"},
      {"a source that is gone: none other under its description",
       "indev=Monitor of Null Output\ninsource=gone.monitor\n", false,
       "Monitor of Null Output", "gone.monitor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings(home.dataFolder(),
                  std::string("[audio]\ndriver=0\n") + c.audio + "[midi]\nindev=off\n");
    IPlugAPPHost* host = IPlugAPPHost::Create();
    ASSERT_TRUE(host->Init());
    EXPECT_EQ(host->TryToChangeAudio(IPlugAPPHost::kNoteOnly), c.opens) << host->lastAudioError;
    if (!c.opens) EXPECT_EQ(RecordingStreams(), 0);
    const std::string text = ReadFile(home.dataFolder() + "/settings.ini");
    EXPECT_NE(text.find(std::string("indev=") + c.indev + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("insource=") + c.insource + "\n"), std::string::npos) << text;
    IPlugAPPHost::sInstance.reset();
  }
}

TEST_F(HostStream, AFreshSettingsFileNamesTheServersDefaultDevices) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  EXPECT_EQ(host->settings.inputDevice, kSine);
  EXPECT_EQ(host->settings.outputDevice, "Null Output");
  const std::string text = ReadFile(home.dataFolder() + "/settings.ini");
  EXPECT_NE(text.find(std::string("indev=") + kSine + "\noutdev=Null Output\n"), std::string::npos)
      << text;
}

TEST_F(HostStream, SecondChannelOfAStereoSourceIsTakenInTheCallback) {
  WriteSettings(home.dataFolder(), "[audio]\nindev=Monitor of Null Output\nin1=2\nin2=3\n");
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  EXPECT_EQ(host->blocks.openedInputs, 1);
  EXPECT_EQ(host->blocks.inputChannelOffset, 1);
  EXPECT_TRUE(test_support::AwaitRunning(*host));
}

TEST_F(HostStream, ReopeningReplacesTheStream) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->SelectAudioInput(kSine, 1)) << host->lastAudioError;
  ASSERT_TRUE(host->SelectAudioInput("Monitor of Null Output", 1)) << host->lastAudioError;
  EXPECT_EQ(host->blocks.openedInputs, 2);
  EXPECT_EQ(host->activeSettings.inputDevice, "Monitor of Null Output");
}

TEST_F(HostStream, AServerThatWentAwayLeavesNoDevicesBehind) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_FALSE(host->GetAudioInputNames().empty());
  ASSERT_TRUE(host->defaultInputDevice);

  // The devices listed last are not listed once the server is gone.
  server.Kill();
  BoxRecorder recorder;
  host->settings.inputDevice = "Gone";  // only the remembered default could stand in
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!host->GetAudioInputNames().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  host->ProbeAudioIO();
  EXPECT_TRUE(host->GetAudioInputNames().empty());
  EXPECT_EQ(host->GetAudioInputChannels(kSine), 0u);
  EXPECT_FALSE(host->GetAudioDeviceID(kSine));
  EXPECT_FALSE(host->TryToChangeAudio());
  EXPECT_FALSE(host->TryToChangeAudio());
  EXPECT_EQ(host->lastAudioError.rfind("sound server: ", 0), 0u) << host->lastAudioError;
  const std::string box = CheckBox(host->lastAudioError);
  EXPECT_EQ(recorder.boxes, (std::vector<std::string>{box, box}));
  EXPECT_EQ(host->settings.inputDevice, "Gone");
  // The reason reaches the health log once, however often it repeats.
  EXPECT_EQ(LogLinesWith("audio devices not found: " + host->lastAudioError).size(), 1u);

  // Settings that come back on Cancel are tried without asking again.
  EXPECT_FALSE(host->TryToChangeAudio(IPlugAPPHost::kNoteOnly));
  EXPECT_EQ(recorder.boxes.size(), 2u);
}

TEST_F(HostStream, DeletingTheHostStopsTheStream) {
  ASSERT_EQ(RecordingStreams(), 0);
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  ASSERT_TRUE(test_support::AwaitRunning(*host));
  EXPECT_EQ(AwaitRecordingStreams(1), 1) << "the stream never reached the server";
  // The server hands recorded audio over in fragments of up to two seconds.
  SpectrumAnalyzer* plug = &AnalyzerOf(*host->plug);
  const std::uint64_t before = plug->sampleCounter.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (plug->sampleCounter.load() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(plug->sampleCounter.load(), before) << "the stream did not run";
  IPlugAPPHost::sInstance.reset();
  EXPECT_EQ(AwaitRecordingStreams(0), 0) << "the server still records for the deleted host";
}

TEST_F(HostStream, AKilledServerIsNoticedAndTheStreamReturnsWithIt) {
  // A steadily fed monitor: it drops nothing while it runs, so any drop would be the loss's.
  const std::string input = "Monitor of Null Output";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  ASSERT_TRUE(IdleUntil(plug, [&] { return RunningLines(input) == 1; }, std::chrono::seconds(5)));
  const std::uint64_t dropped = plug.worker->copySnapshot().dropped;

  const auto killed = std::chrono::steady_clock::now();
  server.Kill();
  // Within 2 s: not running, and the log says so with the reason.
  const bool noticed = IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(2));
  const double noticeSeconds = SecondsSince(killed);
  ASSERT_TRUE(noticed) << host->lastAudioError;
  EXPECT_TRUE(host->IsRecovering());
  EXPECT_EQ(host->lastAudioError.rfind("the stream was lost", 0), 0u) << host->lastAudioError;
  // Nothing more reaches the analysis, and nothing is counted as dropped.
  const std::uint64_t frames = plug.sampleCounter.load();
  IdleUntil(plug, [] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(plug.sampleCounter.load(), frames);
  EXPECT_EQ(plug.worker->copySnapshot().dropped, dropped);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(server.StartAgain()) << server.problem();
  // Within 5 s: recording again by itself, and the log says so.
  const bool back = IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(5));
  const double backSeconds = SecondsSince(started);
  ASSERT_TRUE(back) << host->lastAudioError;
  EXPECT_EQ(AwaitRecordingStreams(1), 1);
  EXPECT_TRUE(AwaitRecording(plug, *host));
  EXPECT_EQ(host->settings.inputDevice, input);
  EXPECT_NE(ReadFile(home.dataFolder() + "/settings.ini").find("indev=" + input),
            std::string::npos);
  std::printf("[ measured ] killed -> not running %.3f s, started -> running %.3f s\n",
              noticeSeconds, backSeconds);
}

// The fade-in of a stream's first buffer applies to the source's own samples: a buffer of zeros
// ahead of them would make the sine start with a step, which reads as a true peak above the
// sine's (-6.02 dBFS for the sine source) and is held from then on.
TEST_F(HostStream, TruePeakIsRightFromTheFirstSampleOfEveryStart) {
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), kSine);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  for (int start = 0; start < 20; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1));
    const std::uint64_t counted = plug.sampleCounter.load();
    ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
    // A measurement of no more than this start delivered is this start's.
    spectrum::Snapshot measured;
    ASSERT_TRUE(IdleUntil(
        plug,
        [&] {
          measured = plug.worker->copySnapshot();
          const double delivered = (plug.sampleCounter.load() - counted) / measured.sampleRate;
          // The sine at its full level was measured too: a loaded machine can hand over the
          // first samples late.
          return measured.seconds >= 0.2 && measured.seconds <= delivered &&
                 measured.peakMax[0] > -6.12;
        },
        std::chrono::seconds(10)));
    EXPECT_NEAR(measured.truePeak[0], -6.02, 0.1);
  }
}

// Each loss of the stream says the library's words for it, however often they repeat.
TEST_F(HostStream, EveryLossLogsItsErrorAndItsOwnReason) {
  const std::string input = "Monitor of Null Output";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  for (std::size_t loss = 1; loss <= 2; ++loss) {
    ASSERT_TRUE(IdleUntil(plug, [&] { return RunningLines(input) == loss; }, std::chrono::seconds(5)));
    server.Kill();
    ASSERT_TRUE(IdleUntil(
        plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == loss; },
        std::chrono::seconds(2)))
        << host->lastAudioError;
    EXPECT_EQ(LogLinesWith("audio device error: Connection terminated").size(), loss);
    EXPECT_EQ(LogLinesWith("audio not running: " + input + ", ").back(),
              "audio not running: " + input + ", the stream was lost (Connection terminated)");
    ASSERT_TRUE(server.StartAgain()) << server.problem();
    ASSERT_TRUE(AwaitRecording(plug, *host));
  }
}

// Switching away from a source that delivers two seconds at once (the sine source) holds the
// window for no longer than a frame: nothing waits for that source's next delivery. The new
// input's readings come at once, and the analysis restarts without a gap.
TEST_F(HostStream, SwitchingAwayFromABurstySourceHoldsNoFrame) {
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), kSine);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  ASSERT_TRUE(server.Pactl("load-module module-null-sink sink_name=steady "
                           "sink_properties=device.description=Steady"));
  test_support::TonePlayer music("steady", 440, -20);
  ASSERT_TRUE(music.playing()) << music.problem();
  // Between two bursts of the sine source: the next is up to two seconds away.
  const std::uint64_t first = plug.sampleCounter.load();
  ASSERT_TRUE(IdleUntil(plug, [&] { return plug.sampleCounter.load() > first; },
                        std::chrono::seconds(5)));
  IdleUntil(plug, [] { return false; }, std::chrono::milliseconds(200));

  const auto clicked = std::chrono::steady_clock::now();
  plug.SelectAudioInput("Monitor of Steady", 1);
  const double held = SecondsSince(clicked);
  const std::uint64_t before = plug.sampleCounter.load();
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && plug.sampleCounter.load() > before; },
      std::chrono::seconds(5)));
  const double readings = SecondsSince(clicked);
  std::printf("[ measured ] the switch held the main thread %.3f s, new readings after %.3f s\n",
              held, readings);
  EXPECT_LT(held, 0.25);  // it held it for 1.5 to 2.4 s
  EXPECT_LT(readings, 0.5);
  IdleUntil(plug, [] { return false; }, std::chrono::milliseconds(500));
  EXPECT_EQ(plug.worker->copySnapshot().dropped, 0u);
}

TEST_F(HostStream, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = "Monitor of Null Output";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  ExpectAHangNoticedAndOutlived(server, *host, input);
}

TEST_F(HostStream, ApplyWithAServerThatStopsAnsweringReturnsAtOnceAndRunsWhenItGoesOn) {
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), "Monitor of Null Output");
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  iplug::PreferencesController preferences(host->settings, host->activeSettings,
                                           iplug::PreferencesHostOf(*host));
  preferences.Open();
  BoxRecorder recorder;

  server.Pause();
  const auto applied = std::chrono::steady_clock::now();
  preferences.Apply();
  const double seconds = SecondsSince(applied);
  // The window is never held by a server that does not answer (it was for 1.5 s).
  EXPECT_LT(seconds, 0.5);
  // The new stream waits for the server, which is said; nothing is asked of the user.
  EXPECT_FALSE(host->IsAudioRunning());
  IdleUntil(plug, [] { return false; }, std::chrono::milliseconds(2500));
  EXPECT_FALSE(host->IsAudioRunning());
  EXPECT_EQ(host->lastAudioError, "waiting for the sound server");
  EXPECT_EQ(LogLinesWith("audio not running: Monitor of Null Output, waiting for the sound server")
                .size(),
            1u);
  EXPECT_TRUE(recorder.boxes.empty());
  server.Resume();
  // Once the server goes on, the stream runs without a second Apply.
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && host->lastAudioError.empty(); },
      std::chrono::seconds(5)))
      << host->lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, *host));
  std::printf("[ measured ] Apply with the server stopped took %.3f s\n", seconds);
}

// Runs pactl against the test's server; its output, or none when it failed.
std::optional<std::string> Pactl(const std::string& arguments) {
  FILE* out = ::popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r");
  if (out == nullptr) return std::nullopt;
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  if (::pclose(out) != 0) return std::nullopt;
  return text;
}

TEST_F(HostStream, AnUnloadedInputIsNoticedAndReturnsWhenLoadedAgain) {
  const std::string load = "load-module module-null-sink sink_name=chosen "
                           "sink_properties=device.description=Chosen";
  std::optional<std::string> module = Pactl(load);
  ASSERT_TRUE(module);
  const std::string input = "Monitor of Chosen";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);

  // The server moves the stream to its default source (a steady one here); the program must
  // not record that one.
  ASSERT_TRUE(Pactl("set-default-source quiet.monitor"));
  ASSERT_TRUE(Pactl("unload-module " + *module));
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  // A machine too busy to move the stream within 2 s finds it silent first.
  const std::string reason = host->lastAudioError;
  EXPECT_TRUE(reason == "the input is no longer listed" || reason == "no samples for 2 s")
      << reason;
  EXPECT_TRUE(IdleUntil(plug, [] { return RecordingStreams() == 0; }, std::chrono::seconds(5)));
  EXPECT_EQ(host->settings.inputDevice, input);

  module = Pactl(load);
  ASSERT_TRUE(module);
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  EXPECT_EQ(AwaitRecordingStreams(1), 1);
  EXPECT_EQ(host->settings.inputDevice, input);
}

}  // namespace

namespace {

using namespace host_test;

TEST(HostWithoutServer, NoDeviceAndNoDefaultAsksToCheckTheSettings) {
  test_support::TempHome home;
  test_support::NoSoundServer noServer;
  BoxRecorder recorder;
  IPlugAPPHost* host = IPlugAPPHost::Create();
  const bool started = host->Init();
  const bool opened = host->TryToChangeAudio();
  const std::string reason = host->lastAudioError;
  IPlugAPPHost::sInstance.reset();
  EXPECT_TRUE(started);
  EXPECT_FALSE(opened);
  EXPECT_EQ(reason.rfind("sound server: ", 0), 0u) << reason;
  EXPECT_EQ(recorder.boxes, std::vector<std::string>{CheckBox(reason)});
}

TEST_F(HostJack, AStoppedServerIsNoticedAndTheStreamReturnsWithIt) {
  const std::string input = "system";
  IPlugAPPHost* host = RecordingHost(home.dataFolder(), input, iplug::kDriverJack);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  // The server's end reaches the library's own close only through the host, which lets one of
  // the two close the stream, never both at once.
  ASSERT_TRUE(host->stream && iplug::NoticeRouted(*host->stream));

  server.Stop();
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && NotRunningLines(input) == 1; },
      std::chrono::seconds(5)))
      << host->lastAudioError;
  const std::uint64_t frames = plug.sampleCounter.load();

  ASSERT_TRUE(server.Start()) << server.problem();
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && RunningLines(input) == 2; },
      std::chrono::seconds(10)))
      << host->lastAudioError;
  EXPECT_TRUE(AwaitRecording(plug, *host));
  EXPECT_GT(plug.sampleCounter.load(), frames);
  EXPECT_EQ(host->settings.inputDevice, input);
  EXPECT_NE(ReadFile(home.dataFolder() + "/settings.ini").find("indev=" + input + "\n"),
            std::string::npos);
}

}  // namespace
