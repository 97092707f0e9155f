// Every input of a PulseAudio or a PipeWire desktop, each chosen as the AUDIO INPUT page chooses
// it: on private servers (one per test suite) with null sinks and their monitors, a virtual
// source, a card-like node (PipeWire) and tones of known level played into them. What is
// measured is what was played into the entry chosen, and nothing else ever is: neither when
// another source becomes the default, nor when the chosen one goes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"
#include "plugin/editor_layout.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/host_audio.h"
#include "tests/common/pipewire_server.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "tests/common/tone_player.h"
#include "view/analyzer_view.h"
#include "view/audio_page.h"

namespace {

using namespace std::chrono_literals;
using iplug::IPlugAPPHost;
using test_support::IdleUntil;
using test_support::LogLinesWith;
using test_support::PipeWireServer;
using test_support::PulseServer;
using test_support::TonePlayer;

// A module of the server's PulseAudio protocol for as long as the test runs.
template <class Server>
class Module {
 public:
  Module(Server& loadInto, const std::string& arguments) : server(loadInto) {
    if (auto id = server.Pactl("load-module " + arguments)) moduleId = *id;
    while (!moduleId.empty() && (moduleId.back() == '\n' || moduleId.back() == ' '))
      moduleId.pop_back();
  }
  ~Module() { Unload(); }
  bool loaded() const { return !moduleId.empty(); }
  bool Unload() {
    if (moduleId.empty()) return false;
    const bool done = server.Pactl("unload-module " + moduleId).has_value();
    moduleId.clear();
    return done;
  }

 private:
  Server& server;
  std::string moduleId;
};

// A null sink: the output whose monitor a test records.
std::string NullSink(const std::string& name, const std::string& description, int rate,
                     int channels) {
  return "module-null-sink sink_name=" + name + " rate=" + std::to_string(rate) +
         " channels=" + std::to_string(channels) +
         " sink_properties=device.description=" + description;
}

// Links two ports of a PipeWire graph, once both are there (a new node's ports come a moment
// after it); whether it did.
bool Link(const PipeWireServer& server, const std::string& from, const std::string& to) {
  for (int i = 0; i < 100; ++i) {
    if (server.Tool("pw-link " + from + " " + to)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The frequency's strongest neighbouring bin of the left spectrum, in dB.
double SpectrumAt(const spectrum::Snapshot& snapshot, double hz) {
  const std::vector<float>& left = snapshot.spectrum[0];
  const double binWidth = snapshot.sampleRate / static_cast<double>(snapshot.fftSize);
  const auto bin = static_cast<std::size_t>(std::lround(hz / binWidth));
  float most = -400;
  for (std::size_t b = bin > 2 ? bin - 2 : 0; b <= bin + 2 && b < left.size(); ++b)
    most = std::max(most, left[b]);
  return most;
}

// The host, started on settings that name `input` (or nothing), with the page's choices.
struct Program {
  explicit Program(const std::string& dataFolder, const std::string& input = {}) {
    if (!input.empty())
      test_support::WriteSettings(
          dataFolder, "[audio]\ndriver=0\nindev=" + input + "\n[midi]\nindev=off\noutdev=off\n");
    host = IPlugAPPHost::Create();
    started = host->Init();
    plug = &AnalyzerOf(*host->plug);
  }
  ~Program() { IPlugAPPHost::sInstance.reset(); }

  // Chooses `input` as a click on its row of the AUDIO INPUT page does; whether the page listed
  // it and took the click.
  bool Choose(const std::string& input) {
    spectrum_ui::Model::AudioIn shown;
    shown.inputs = plug->ReadAudioInput(true).inputs;
    const auto row = std::find(shown.inputs.begin(), shown.inputs.end(), input);
    if (row == shown.inputs.end()) return false;
    const int index = static_cast<int>(row - shown.inputs.begin());
    measuredBefore = plug->worker->copySnapshot().seconds;
    return spectrum_ui::ChooseAudio(*plug, shown, {spectrum_ui::HitKind::AudioDevice, index, 0}) ==
           spectrum_ui::AudioChoice::Made;
  }
  // Idles until the stream chosen last has measured `seconds` (the analysis restarts with each
  // choice); the snapshot then.
  std::optional<spectrum::Snapshot> Measured(double seconds) {
    std::optional<spectrum::Snapshot> seen;
    bool restarted = measuredBefore < seconds / 2;
    IdleUntil(
        *plug,
        [&] {
          spectrum::Snapshot s = plug->worker->copySnapshot();
          restarted = restarted || s.seconds < measuredBefore;
          if (!restarted || !host->IsAudioRunning() || s.seconds < seconds) return false;
          seen = std::move(s);
          return true;
        },
        20s);
    measuredBefore = seen ? seen->seconds : 0;
    return seen;
  }
  double measuredBefore = 0;

  IPlugAPPHost* host = nullptr;
  SpectrumAnalyzer* plug = nullptr;
  bool started = false;
};

// The rate the last "audio running" line of `input` gives; 0 without one.
double LoggedRate(const std::string& input) {
  const auto lines = LogLinesWith("audio running: " + input + ", ");
  if (lines.empty()) return 0;
  const std::string& line = lines.back();
  const auto comma = line.rfind(", ");
  return comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 2);
}

// One private server per test suite: starting PipeWire takes about a second.
template <class Server>
class LiveInputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sharedServer = new Server(); }
  static void TearDownTestSuite() {
    delete sharedServer;
    sharedServer = nullptr;
  }
  void SetUp() override {
    if (sharedServer->missing()) GTEST_SKIP() << sharedServer->problem();
    ASSERT_TRUE(sharedServer->running()) << sharedServer->problem();
    iplug::SetMessageBoxPoster([](const std::string&, const std::string&, iplug::BoxButtons,
                                  std::function<void(bool)> closed) { closed(false); });
  }
  void TearDown() override {
    IPlugAPPHost::sInstance.reset();
    iplug::SetMessageBoxPoster({});
  }
  Server& server() { return *sharedServer; }
  static constexpr bool kPipeWire = std::is_same_v<Server, PipeWireServer>;

  test_support::TempHome home;
  static Server* sharedServer;
};

template <class Server>
Server* LiveInputs<Server>::sharedServer = nullptr;

using Servers = ::testing::Types<PulseServer, PipeWireServer>;

struct ServerNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, PipeWireServer> ? "PipeWire" : "PulseAudio";
  }
};
TYPED_TEST_SUITE(LiveInputs, Servers, ServerNames);

// What a listed entry carries and at which rate its node runs.
struct Entry {
  double frequency = 0;
  double rmsDb = 0;
  double rate = 0;
  int channels = 2;
};

TYPED_TEST(LiveInputs, EveryListedInputMeasuresWhatIsPlayedIntoItAtItsOwnRate) {
  auto& server = this->server();
  using S = std::remove_reference_t<decltype(server)>;
  // Outputs with their monitors, at the rates and channel counts desktops have.
  Module<S> mix(server, NullSink("mix", "Mix_Bus", 48000, 2));
  Module<S> mono(server, NullSink("monobus", "Mono_Bus", 44100, 1));
  Module<S> feed(server, NullSink("feed", "Feed", 48000, 2));
  // A virtual source, as echo cancellers and remappers make them: on PipeWire a node of its
  // own, fed by links from an output's monitor.
  Module<S> virtualSource(server,
                          TestFixture::kPipeWire
                              ? "module-null-sink media.class=Audio/Source/Virtual sink_name=vmic "
                                "channel_map=front-left,front-right "
                                "sink_properties=device.description=Virtual_Mic"
                              : "module-remap-source master=feed.monitor source_name=vmic "
                                "source_properties=device.description=Virtual_Mic");
  ASSERT_TRUE(mix.loaded() && mono.loaded() && feed.loaded() && virtualSource.loaded());
  if constexpr (TestFixture::kPipeWire) {
    ASSERT_TRUE(Link(server, "feed:monitor_FL", "vmic:input_FL"));
    ASSERT_TRUE(Link(server, "feed:monitor_FR", "vmic:input_FR"));
  }
  TonePlayer mixTone("mix", 1000, -20, 48000, 2);
  TonePlayer monoTone("monobus", 500, -12, 44100, 1);
  TonePlayer feedTone("feed", 2000, -30, 48000, 2);
  std::map<std::string, Entry> entries = {
      {"Monitor of Mix_Bus", {1000, -20, 48000, 2}},
      {"Monitor of Mono_Bus", {500, -12, 44100, 1}},
      {"Monitor of Feed", {2000, -30, 48000, 2}},
      {"Virtual_Mic", {2000, -30, 48000, 2}},
  };
  std::optional<TonePlayer> cardTone;
  std::optional<Module<S>> cardFeed;
  std::string cardNode;
  if constexpr (TestFixture::kPipeWire) {
    // A card's source as PipeWire makes it (its own node, described as the card's input), fed
    // from an output's monitor so that what it carries is known.
    cardFeed.emplace(server, NullSink("cardfeed", "Card_Feed", 48000, 2));
    cardTone.emplace("cardfeed", 250, -15, 48000, 2);
    ASSERT_TRUE(server.Tool(
        "pw-cli create-node adapter '{ factory.name=support.null-audio-sink "
        "node.name=alsa_input.pci-0000_00_1f.3.analog-stereo "
        "node.description=\"Built-in Audio Analog Stereo\" media.class=Audio/Source/Virtual "
        "audio.rate=44100 audio.position=[ FL FR ] object.linger=true }'"));
    for (const char* side : {"FL", "FR"}) {
      ASSERT_TRUE(Link(server, std::string("cardfeed:monitor_") + side,
                       std::string("alsa_input.pci-0000_00_1f.3.analog-stereo:input_") + side));
    }
    entries["Built-in Audio Analog Stereo"] = {250, -15, 44100, 2};
    entries["Monitor of Card_Feed"] = {250, -15, 48000, 2};
  }
  std::optional<TonePlayer> quietTone;
  if constexpr (!TestFixture::kPipeWire) {
    // PulseAudio's own test sources: the sine source (half of full scale) and the null sink
    // the server starts with, fed like the others.
    entries["Sine source at 1000 Hz"] = {1000, -6.0206 - 3.0103, 48000, 1};
    quietTone.emplace("quiet", 3000, -25, 48000, 2);
    entries["Monitor of Null Output"] = {3000, -25, 48000, 2};
  }
  for (const TonePlayer* player : {&mixTone, &monoTone, &feedTone})
    ASSERT_TRUE(player->playing()) << player->problem();

  Program program(this->home.dataFolder());
  ASSERT_TRUE(program.started);
  // Every entry the page lists is one the test plays into; each is there.
  std::vector<std::string> listed;
  ASSERT_TRUE(IdleUntil(
      *program.plug,
      [&] {
        listed = program.plug->ReadAudioInput(true).inputs;
        return std::all_of(entries.begin(), entries.end(), [&](const auto& e) {
          return std::find(listed.begin(), listed.end(), e.first) != listed.end();
        });
      },
      5s));
  for (const std::string& name : listed)
    EXPECT_TRUE(entries.count(name)) << "an entry nothing is played into: " << name;

  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(program.Choose(name));
    // The 300 ms RMS settles to 0.03 dB in 1.5 s. A server that falls behind on a busy machine
    // fills its gaps with silence, which the RMS measures too: its highest reading after that
    // is the tone's.
    const auto snapshot = program.Measured(1.5);
    ASSERT_TRUE(snapshot) << program.host->lastAudioError;
    std::array<double, 2> rms = snapshot->rms;
    IdleUntil(
        *program.plug,
        [&] {
          const spectrum::Snapshot s = program.plug->worker->copySnapshot();
          for (int side = 0; side < 2; ++side) rms[side] = std::max(rms[side], s.rms[side]);
          return s.seconds >= 2.5;
        },
        10s);
    EXPECT_EQ(program.host->settings.inputDevice, name);
    EXPECT_EQ(snapshot->sampleRate, entry.rate);
    EXPECT_EQ(LoggedRate(name), entry.rate);
    EXPECT_EQ(program.plug->StreamInputs(), entry.channels);
    // The tone's level as played, in both channels (a one-channel input as mono, L = R). Its
    // peak reads at least the tone's (a server's resampler rings where it fell behind).
    const double peakDb = entry.rmsDb + 3.0103;
    for (int side = 0; side < 2; ++side) {
      EXPECT_NEAR(rms[side], entry.rmsDb, 0.1) << "channel " << side;
      EXPECT_GT(snapshot->peakMax[side], peakDb - 0.1) << "channel " << side;
    }
    if (entry.channels == 1) EXPECT_EQ(rms[0], rms[1]);
    EXPECT_GT(SpectrumAt(*snapshot, entry.frequency), entry.rmsDb - 12);
  }
}

// The chosen source goes away just as another appears and becomes the default, with a louder
// tone of another pitch: the server must not hand the program's stream to it, and nothing of it
// may reach the spectrum, the levels or the loudness while the program notices the loss.
TYPED_TEST(LiveInputs, AnotherSourceBecomingTheDefaultNeverReachesTheMeasurement) {
  auto& server = this->server();
  using S = std::remove_reference_t<decltype(server)>;
  std::optional<Module<S>> chosen;
  chosen.emplace(server, NullSink("chosen", "Chosen", 48000, 2));
  ASSERT_TRUE(chosen->loaded());
  TonePlayer chosenTone("chosen", 1000, -20, 48000, 2);
  ASSERT_TRUE(chosenTone.playing()) << chosenTone.problem();
  Program program(this->home.dataFolder(), "Monitor of Chosen");
  ASSERT_TRUE(program.started);
  ASSERT_TRUE(program.host->TryToChangeAudio()) << program.host->lastAudioError;
  const auto settled = program.Measured(1.5);
  ASSERT_TRUE(settled);
  ASSERT_NEAR(settled->rms[0], -20, 0.5);

  // The other tone: 440 Hz, 14 dB louder.
  Module<S> other(server, NullSink("other", "Other", 48000, 2));
  ASSERT_TRUE(other.loaded());
  TonePlayer otherTone("other", 440, -6, 48000, 2);
  ASSERT_TRUE(otherTone.playing()) << otherTone.problem();
  ASSERT_TRUE(server.Pactl("set-default-source other.monitor"));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(chosen->Unload());

  // Watched as the window watches it, for longer than the server once took to move the stream.
  double loudest440 = -400, loudestRms = -400, loudestMomentary = -400;
  const double integratedBefore = program.plug->worker->copySnapshot().integrated;
  IdleUntil(
      *program.plug,
      [&] {
        const spectrum::Snapshot s = program.plug->worker->copySnapshot();
        loudest440 = std::max(loudest440, SpectrumAt(s, 440));
        loudestRms = std::max({loudestRms, s.rms[0], s.rms[1]});
        loudestMomentary = std::max(loudestMomentary, s.momentary);
        return false;
      },
      3s);
  const spectrum::Snapshot after = program.plug->worker->copySnapshot();
  EXPECT_LT(loudest440, -80) << "the other source's tone was measured";
  EXPECT_LT(loudestRms, -19.9);
  EXPECT_LT(loudestMomentary, settled->momentary + 0.5);
  EXPECT_NEAR(after.integrated, integratedBefore, 0.1);
  EXPECT_FALSE(program.host->IsAudioRunning());
  const auto lost = LogLinesWith("audio not running: Monitor of Chosen, ");
  ASSERT_FALSE(lost.empty());
  EXPECT_EQ(lost.front(), "audio not running: Monitor of Chosen, the input is no longer listed");
  // The choice stays the user's: settings.ini keeps it, no other input takes its place.
  EXPECT_EQ(program.host->settings.inputDevice, "Monitor of Chosen");
}

// The number of the loaded module whose line in the server's list holds `text`; empty when none.
template <class Server>
std::string ModuleWith(Server& server, const std::string& text) {
  const std::string modules = server.Pactl("list short modules").value_or("");
  const auto at = modules.find(text);
  if (at == std::string::npos) return {};
  const auto line = modules.rfind('\n', at) + 1;
  return modules.substr(line, modules.find('\t', line) - line);
}

// The output whose monitor is recorded goes away (a headset unplugged while its monitor is
// metered), with a player still writing into it; on PulseAudio it is the only output, so that the
// server has no default output for a moment. The stream ends at once, the program goes on, and it
// records the output again once it is back.
TYPED_TEST(LiveInputs, AnOutputWhoseMonitorIsRecordedCanGoAndComeBack) {
  auto& server = this->server();
  using S = std::remove_reference_t<decltype(server)>;
  std::string sink = "headset", input = "Monitor of Headset",
              load = NullSink("headset", "Headset", 48000, 2);
  std::optional<Module<S>> headset;
  if constexpr (TestFixture::kPipeWire) {
    headset.emplace(server, load);
    ASSERT_TRUE(headset->loaded());
  } else {
    sink = "quiet";
    input = "Monitor of Null Output";
    load = "module-null-sink sink_name=quiet";
    ASSERT_TRUE(server.Pactl("unload-module module-always-sink"));
  }
  std::optional<TonePlayer> music;
  music.emplace(sink, 1000, -20, 48000, 2);
  Program program(this->home.dataFolder(), input);
  ASSERT_TRUE(program.started);
  ASSERT_TRUE(program.host->TryToChangeAudio()) << program.host->lastAudioError;
  ASSERT_TRUE(test_support::AwaitRecording(*program.plug, *program.host));

  if (headset)
    ASSERT_TRUE(headset->Unload());
  else
    ASSERT_TRUE(server.Pactl("unload-module " + ModuleWith(server, "sink_name=quiet")));
  ASSERT_TRUE(IdleUntil(
      *program.plug,
      [&] { return !program.host->IsAudioRunning() && test_support::NotRunningLines(input) == 1; },
      2s));
  EXPECT_EQ(program.host->lastAudioError, "the input is no longer listed");
  // The program keeps going through the server's changes and its own attempts to reopen.
  IdleUntil(
      *program.plug, [] { return false; }, 2500ms);
  EXPECT_FALSE(program.host->IsAudioRunning());
  music.reset();

  if (headset) {
    headset.emplace(server, load);
    ASSERT_TRUE(headset->loaded());
  } else {
    ASSERT_TRUE(server.Pactl("load-module " + load));
  }
  music.emplace(sink, 1000, -20, 48000, 2);
  EXPECT_TRUE(IdleUntil(
      *program.plug,
      [&] { return program.host->IsAudioRunning() && test_support::RunningLines(input) == 2; }, 5s))
      << program.host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRecording(*program.plug, *program.host));
  if (!headset) ASSERT_TRUE(server.Pactl("load-module module-always-sink"));
}

// A device plugged in or taken out shows on the AUDIO INPUT page within a second, as the window
// draws it: the server announces the change, and the page does not wait for its next poll.
TYPED_TEST(LiveInputs, ADeviceIsListedOnTheAudioPageWithinASecond) {
  auto& server = this->server();
  using S = std::remove_reference_t<decltype(server)>;
  Program program(this->home.dataFolder());
  ASSERT_TRUE(program.started);
  iplug::igraphics::SetGraphicsBackend(iplug::igraphics::GraphicsBackend::Headless);
  SetAnalyzerViewFactory(&spectrum_ui::MakeAnalyzerView);
  program.plug->SetEditorSize(1100, 640);
  ASSERT_NE(iplug::igraphics::OpenWindow(*program.plug, nullptr), nullptr);
  auto& ui = *static_cast<iplug::igraphics::IGraphicsHeadless*>(program.plug->GetUI());
  AnalyzerView* view = nullptr;
  for (int i = 0; i < ui.NControls() && !view; ++i)
    view = dynamic_cast<AnalyzerView*>(ui.GetControl(i));
  ASSERT_NE(view, nullptr);
  spectrum_ui::Model& page = view->ModelForTests();
  page.settingsOpen = true;
  page.settingsModule = std::nullopt;
  page.settingsTab = spectrum_ui::SettingsTab::AudioInput;
  auto listed = [&] {
    const std::vector<std::string>& inputs = view->CurrentModel().audio.inputs;
    return std::find(inputs.begin(), inputs.end(), "Monitor of Plugged") != inputs.end();
  };
  // Frames at the window's pace until the page shows `shown`; the seconds it took.
  auto secondsUntil = [&](bool shown) {
    const auto start = std::chrono::steady_clock::now();
    while (listed() != shown && test_support::SecondsSince(start) < 3) {
      ui.Draw();
      std::this_thread::sleep_for(16ms);
    }
    return test_support::SecondsSince(start);
  };
  ui.Draw();
  for (int cycle = 0; cycle < 2; ++cycle) {
    // Just after the page read its list: the next poll is a second away.
    view->ReadAudio(std::chrono::steady_clock::now(), true);
    std::optional<Module<S>> plugged;
    plugged.emplace(server, NullSink("plugged", "Plugged", 48000, 2));
    ASSERT_TRUE(plugged->loaded());
    const double in = secondsUntil(true);
    view->ReadAudio(std::chrono::steady_clock::now(), true);
    ASSERT_TRUE(plugged->Unload());
    const double out = secondsUntil(false);
    std::printf("[ measured ] listed after %.3f s, gone after %.3f s\n", in, out);
    // Before the page's next poll, a second away: the server's event told it, with room for a
    // busy machine.
    EXPECT_LT(in, 0.9);
    EXPECT_LT(out, 0.9);
  }
  iplug::igraphics::CloseWindow(*program.plug);
}

// What holds on PulseAudio holds on PipeWire: a server that ends, or stops answering, is
// noticed, and the chosen input is recorded again once the server is back.
class PipeWireInputs : public LiveInputs<PipeWireServer> {};

TEST_F(PipeWireInputs, AKilledServerIsNoticedAndTheStreamReturnsWithIt) {
  const std::string input = "Monitor of Desk";
  std::optional<Module<PipeWireServer>> desk;
  desk.emplace(server(), NullSink("desk", "Desk", 48000, 2));
  std::optional<TonePlayer> music;
  music.emplace("desk", 1000, -20, 48000, 2);
  IPlugAPPHost* host = test_support::RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);

  server().Kill();
  music.reset();
  desk.reset();  // gone with the server
  ASSERT_TRUE(IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && test_support::NotRunningLines(input) == 1; },
      2s))
      << host->lastAudioError;
  EXPECT_EQ(host->lastAudioError.rfind("the stream was lost", 0), 0u) << host->lastAudioError;
  const std::uint64_t frames = plug.sampleCounter.load();
  IdleUntil(
      plug, [] { return false; }, 500ms);
  EXPECT_EQ(plug.sampleCounter.load(), frames);

  // The whole desktop comes back, and its output with it.
  ASSERT_TRUE(server().StartAgain()) << server().problem();
  desk.emplace(server(), NullSink("desk", "Desk", 48000, 2));
  ASSERT_TRUE(desk->loaded());
  music.emplace("desk", 1000, -20, 48000, 2);
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && test_support::RunningLines(input) == 2; }, 6s))
      << host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRecording(plug, *host));
  EXPECT_EQ(host->settings.inputDevice, input);
}

TEST_F(PipeWireInputs, AServerThatHangsIsNoticedAndTheStreamReturnsWhenItGoesOn) {
  const std::string input = "Monitor of Desk";
  Module<PipeWireServer> desk(server(), NullSink("desk", "Desk", 48000, 2));
  TonePlayer music("desk", 1000, -20, 48000, 2);
  IPlugAPPHost* host = test_support::RecordingHost(home.dataFolder(), input);
  ASSERT_TRUE(host);
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);

  server().Pause();
  const bool noticed = IdleUntil(
      plug, [&] { return !host->IsAudioRunning() && !host->lastAudioError.empty(); }, 6s);
  const std::string reason = host->lastAudioError;
  server().Resume();
  ASSERT_TRUE(noticed);
  EXPECT_EQ(reason, "no samples for 2 s");
  EXPECT_TRUE(IdleUntil(
      plug, [&] { return host->IsAudioRunning() && test_support::RunningLines(input) == 2; }, 10s))
      << host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRecording(plug, *host));
}

}  // namespace
