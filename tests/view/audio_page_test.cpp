// The AUDIO INPUT tab's choices against the in-memory device system and a stand-in host, and once
// against a private PulseAudio server with the real host.

#include "view/audio_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "host/iplug_app_host.h"
#include "platform/audiodev/fake_device_system.h"
#include "plugin/spectrum_analyzer.h"
#include "render/audio_tab.h"
#include "support/utf8_text.h"
#include "tests/common/host_audio.h"
#include "tests/common/pulse_server.h"
#include "tests/plugin/device_control_fixture.h"
#include "view/analyzer_view.h"

namespace {

using audiodev::FakeDevice;
using plugin_test::AwaitNewPoll;
using plugin_test::StandInHost;
using spectrum_ui::AudioChoice;
using spectrum_ui::HitKind;
using spectrum_ui::Model;

// "  Mikrofon Ü – Eingang\t" as the sound server pads it.
const std::string kPaddedName = "  Mikrofon \xc3\x9c \xe2\x80\x93 Eingang\t";
// kPaddedName with its surrounding spaces and tab removed. The host lists inputs under this form,
// so a chosen device only matches if the page trims the device system's name the same way.
const std::string kListedName = "Mikrofon \xc3\x9c \xe2\x80\x93 Eingang";

// The analyser with a stand-in host over the in-memory device system.
struct World {
  World() {
    audiodev::UseDeviceSystem(&fake);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    auto standIn = std::make_unique<StandInHost>();
    host = standIn.get();
    plug->SetHostLink(std::move(standIn));
    AddDevices();
  }
  ~World() {
    // Releases anything the fake is holding, so the poller thread is not kept from ending.
    fake.Unblock();
    // Copying the shared pointer keeps the poller object alive after plug.reset(), so its end can
    // still be awaited.
    const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller = plug->poller;
    plug.reset();
    // The poller thread reaches the device system until it ends: it must end before the fake.
    EXPECT_TRUE(plugin_test::AwaitFinished(poller));
    // Unhooked only after the poller has finished, since the poller reaches the device system
    // until then.
    audiodev::UseDeviceSystem(nullptr);
  }

  // The interface: a device with four named inputs, rates 44.1 to 48 kHz and two clocks, running
  // at 48 kHz on its internal clock; and a second device.
  void AddDevices() {
    FakeDevice device;
    device.name = kPaddedName;
    device.nominalRate = 48000;
    // Gives the rate list {44100, 48000} that every case asserts before choosing. Index 0 is 44.1
    // kHz, and index 2 only exists if a case adds it.
    device.rates = {{44100, 48000}};
    device.clockScope = audiodev::Scope::Global;
    // Clock ids 1 and 2 sit at list positions 0 and 1. Choosing position 1 must therefore set the
    // device's current clock to id 2.
    device.clocks = {{1, std::string("Internal")}, {2, std::string("Word Clock")}};
    device.currentClock = 1;
    // The padding and the control byte in these names must not reach the page: the channel-names
    // line expects "Mic 1" and "Kanal 2".
    device.channelNames = {std::string(" Mic 1 "), std::string("Kanal\x07 2"),
                           std::string("Line 3"), std::string("Line 4")};
    interfaceId = fake.Add(device);
    FakeDevice usb;
    usb.name = "USB Mic";
    usb.rates = {{48000, 48000}};
    usbId = fake.Add(usb);
    // The host sees the interface under its trimmed name with four channels. Its state reports
    // that input as the current one, starting at channel 1 at 48 kHz.
    host->names = {kListedName, "USB Mic"};
    host->channels = 4;
    host->state = {true, kListedName, 1, 48000, ""};
  }

  // What the open page shows: the record the view copies, with the poller's look at the device.
  Model::AudioIn Shown() {
    // The first read asks for status. Waiting for a fresh poll of the host's current input lets
    // the second read carry the device's rates and clocks, not an empty look.
    plug->ReadAudioInput(true);
    EXPECT_TRUE(AwaitNewPoll(*plug, host->state.input));
    Model::AudioIn audio;
    spectrum_ui::TakeAudioStatus(plug->ReadAudioInput(true), true, audio);
    return audio;
  }

  test_support::TempHome home;
  audiodev::FakeDeviceSystem fake;
  std::unique_ptr<SpectrumAnalyzer> plug;
  StandInHost* host = nullptr;
  audiodev::DeviceId interfaceId = 0;
  audiodev::DeviceId usbId = 0;
};

TEST(AudioPage, ChoicesReachTheDeviceOrTheHostOnlyWhenTheyStillHold) {
  struct Case {
    const char* name;
    // Changes the world after the page was shown; may change the shown record too.
    std::function<void(World&, Model::AudioIn&)> meanwhile;
    HitKind kind;
    int index;
    AudioChoice want;
    // Checks what the host and the device system were asked.
    std::function<void(World&)> check;
  };
  // Each case builds a fresh World, so host counters such as inputChoices and reopens start at
  // zero.
  const Case cases[] = {
      {"a pair", nullptr, HitKind::ChannelPair, 1, AudioChoice::Made,
       [](World& t) {
         // Pair index 1 starts at channel 3, so it covers channels 3 and 4. Pair index 2 would
         // start at channel 5, past the four channels, and is ignored without asking the host.
         EXPECT_EQ(t.host->inputChoices, 1);
         EXPECT_EQ(t.host->state.input, kListedName);
         EXPECT_EQ(t.host->state.firstChannel, 3u);
       }},
      {"a pair the device lacks", nullptr, HitKind::ChannelPair, 2, AudioChoice::Ignored,
       [](World& t) { EXPECT_EQ(t.host->inputChoices, 0); }},
      {"an offered rate", nullptr, HitKind::SampleRate, 0, AudioChoice::Made,
       [](World& t) { EXPECT_EQ(t.fake.Device(t.interfaceId).nominalRate, 44100); }},
      {"a rate the device lacks",
       [](World&, Model::AudioIn& shown) { shown.rates.push_back(96000); }, HitKind::SampleRate, 2,
       AudioChoice::Refused,
       [](World& t) {
         // The shown record offers 96 kHz at index 2, but the device never did. The choice is
         // refused before the device rate changes or the host reopens the stream.
         EXPECT_EQ(t.fake.Device(t.interfaceId).nominalRate, 48000);
         EXPECT_EQ(t.host->reopens, 0);
       }},
      {"an outside clock", nullptr, HitKind::ClockSource, 1, AudioChoice::Made,
       [](World& t) { EXPECT_EQ(t.fake.Device(t.interfaceId).currentClock, 2u); }},
      {"a device that vanished",
       [](World& t, Model::AudioIn&) {
         // The page still shows USB Mic at index 1. Neither the device system nor the host knows
         // it any more, so choosing it reports Vanished.
         t.fake.Remove(t.usbId);
         t.host->names = {kListedName};
       },
       HitKind::AudioDevice, 1, AudioChoice::Vanished,
       [](World& t) { EXPECT_EQ(t.host->inputChoices, 0); }},
      {"a padded non-ASCII name", nullptr, HitKind::AudioDevice, 0, AudioChoice::Made,
       [](World& t) {
         // Index 0 is the padded device name. It reaches the host as the trimmed name, starting at
         // the first channel.
         EXPECT_EQ(t.host->inputChoices, 1);
         EXPECT_EQ(t.host->state.input, kListedName);
         EXPECT_EQ(t.host->state.firstChannel, 1u);
       }},
      {"an index past the list", nullptr, HitKind::AudioDevice, 2, AudioChoice::Ignored,
       [](World& t) { EXPECT_EQ(t.host->inputChoices, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    Model::AudioIn shown = w.Shown();
    ASSERT_EQ(shown.rates, (std::vector<double>{44100, 48000}));
    ASSERT_EQ(shown.clockNames, (std::vector<std::string>{"Internal", "Word Clock"}));
    if (c.meanwhile) c.meanwhile(w, shown);
    // The hit carries the page element kind and its index in the shown record's list.
    EXPECT_EQ(spectrum_ui::ChooseAudio(*w.plug, shown, {c.kind, c.index, 0}), c.want);
    if (c.check) c.check(w);
  }
}

TEST(AudioPage, NamesAreShownTrimmedWithoutControlsAndTheOutsideClockIsNamed) {
  World w;
  Model::AudioIn shown = w.Shown();
  // Trimming keeps the non-ASCII letter and the dash intact.
  EXPECT_EQ(kelsarn_text::PrintableText(kPaddedName), kListedName);
  EXPECT_EQ(spectrum_ui::ChannelNamesLine(shown, -1), "Mic 1  /  Kanal 2");
  // Pair 1 lists the names of channels 3 and 4.
  EXPECT_EQ(spectrum_ui::ChannelNamesLine(shown, 1), "Line 3  /  Line 4");

  ASSERT_EQ(spectrum_ui::ChooseAudio(*w.plug, shown, {HitKind::ClockSource, 1, 0}),
            AudioChoice::Made);
  shown = w.Shown();
  // After choosing Word Clock (id 2), the record reports it by list position, which is 1.
  EXPECT_EQ(shown.currentClock, 1);
  shown.noSignal = true;
  // With an outside clock current and no signal, the text names that clock. The second argument
  // picks between wording for the page itself and wording that sends the user to the device.
  EXPECT_EQ(spectrum_ui::AudioStatusText(shown, true),
            "No signal. Set the rate the Word Clock source sends (above).");
  EXPECT_EQ(spectrum_ui::AudioStatusText(shown, false),
            "No signal. Set the device to the rate the Word Clock source sends.");
}

TEST(AudioPageTexts, LabelsAndErrorsReadAsThePageShowsThem) {
  EXPECT_EQ(spectrum_ui::PairLabel(0, 3), "1/2");
  // With three channels, the second pair holds only channel 3, so its label is a single number.
  EXPECT_EQ(spectrum_ui::PairLabel(1, 3), "3");
  EXPECT_EQ(spectrum_ui::RateLabel(48000), "48");
  EXPECT_EQ(spectrum_ui::RateLabel(44100), "44.1");
  // A message carrying an "error:" part is cut to start there. A message without one is shown
  // whole.
  EXPECT_EQ(spectrum_ui::ShownAudioError("RtApiPulse::probeDeviceOpen: error: no server."),
            "error: no server.");
  EXPECT_EQ(spectrum_ui::ShownAudioError("the device is busy"), "the device is busy");
  Model::AudioIn audio;
  EXPECT_EQ(spectrum_ui::AudioStatusText(audio, false),
            "Audio is not running: pick an input device.");
  audio.running = true;
  EXPECT_EQ(spectrum_ui::AudioStatusText(audio, false), "Signal OK.");
  audio.noSignal = true;
  // The current clock here is the internal one, so no signal gives the plain text without naming a
  // source.
  audio.clockNames = {"INTERNAL clock"};
  audio.currentClock = 0;
  EXPECT_EQ(spectrum_ui::AudioStatusText(audio, true), "No signal on these inputs.");
}

constexpr const char* kSine = "Sine source at 1000 Hz";

TEST(AudioPageWithPulseAudio, TheSineSourceIsListedAndChoosingItMovesTheStreamToIt) {
  test_support::TempHome home;
  // A private PulseAudio server at 48 kHz; the test is skipped where the server program is absent.
  test_support::PulseServer server{48000};
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  std::filesystem::create_directories(home.dataFolder());
  // The stream starts on the null sink's monitor, whatever it is called.
  std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
      << "[audio]\ndriver=0\nindev=\nbuffer=512\nsr=48000\n[midi]\nindev=off\noutdev=off\n";
  iplug::IPlugAPPHost* host = iplug::IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  SpectrumAnalyzer::AudioInputStatus status = plug.ReadAudioInput(true);
  const auto sine = std::find(status.inputs.begin(), status.inputs.end(), kSine);
  ASSERT_NE(sine, status.inputs.end());
  // Any input other than the sine source is selected first, so choosing the sine source afterwards
  // is a real change of input.
  const auto other = std::find_if(status.inputs.begin(), status.inputs.end(),
                                  [](const std::string& name) { return name != kSine; });
  ASSERT_NE(other, status.inputs.end());
  plug.SelectAudioInput(*other, 1);
  ASSERT_NE(plug.ReadAudioInput(false).input, kSine);

  // A shown record built by hand from the real host's list, marked as host-driven and naming the
  // current input.
  Model::AudioIn shown;
  shown.host = true;
  shown.inputs = plug.ReadAudioInput(true).inputs;
  shown.input = *other;
  const int index = static_cast<int>(std::find(shown.inputs.begin(), shown.inputs.end(), kSine) -
                                     shown.inputs.begin());
  EXPECT_EQ(spectrum_ui::ChooseAudio(plug, shown, {HitKind::AudioDevice, index, 0}),
            AudioChoice::Made);
  // The host must report a running stream again before the input and running flag are read;
  // otherwise the move could still be under way.
  EXPECT_TRUE(test_support::AwaitRunning(*host));
  status = plug.ReadAudioInput(false);
  EXPECT_EQ(status.input, kSine);
  EXPECT_TRUE(status.running) << status.error;

  // Same teardown order as World: keep the poller, drop the host instance that owns the plugin,
  // then wait for the poller thread to end.
  const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller = plug.poller;
  iplug::IPlugAPPHost::sInstance.reset();
  EXPECT_TRUE(plugin_test::AwaitFinished(poller));
}

}  // namespace
