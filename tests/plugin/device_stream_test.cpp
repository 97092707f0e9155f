// Device control against a real sound server: a private PulseAudio with a 1 kHz sine source.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/iplug_app_host.h"
#include "host/message_box.h"
#include "platform/audiodev/fake_device_system.h"
#include "plugin/device_poller.h"
#include "plugin/spectrum_analyzer.h"
#include "tests/common/host_audio.h"
#include "tests/common/pulse_server.h"
#include "tests/plugin/device_control_fixture.h"

namespace {

using iplug::IPlugAPPHost;
using plugin_test::AwaitNewPoll;
using plugin_test::LogLinesWith;

constexpr const char* kSine = "Sine source at 1000 Hz";

class DeviceStream : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server.missing()) GTEST_SKIP() << server.problem();
    ASSERT_TRUE(server.running()) << server.problem();
    std::filesystem::create_directories(home.dataFolder());
    std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
        << "[audio]\ndriver=0\nindev=" << kSine << "\nbuffer=512\nsr=44100\n"
        << "[midi]\nindev=off\noutdev=off\n";
  }
  void TearDown() override {
    if (IPlugAPPHost::sInstance) {
      const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller =
          AnalyzerOf(*IPlugAPPHost::sInstance->plug).poller;
      IPlugAPPHost::sInstance.reset();
      EXPECT_TRUE(plugin_test::AwaitFinished(poller));
    }
  }
  // The poller's next result for the sine source that satisfies `done`; false when none came.
  template <class Done>
  bool AwaitSineResult(SpectrumAnalyzer& plug, Done done) {
    for (int poll = 0; poll < 20; ++poll) {
      if (!AwaitNewPoll(plug, kSine)) return false;
      if (done(plug.ReadDeviceInfo())) return true;
    }
    return false;
  }

  test_support::TempHome home;
  test_support::PulseServer server{48000};
};

TEST_F(DeviceStream, SineSourcesRateAndChannelNamesAreRead) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  ASSERT_TRUE(test_support::AwaitRunning(*host));
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);

  SpectrumAnalyzer::AudioInputStatus status = plug.ReadAudioInput(true);
  EXPECT_TRUE(status.host);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.input, kSine);
  EXPECT_EQ(status.channels, 1);
  EXPECT_EQ(status.streamRate, 48000);
  EXPECT_NE(std::find(status.inputs.begin(), status.inputs.end(), kSine), status.inputs.end());

  ASSERT_TRUE(AwaitNewPoll(plug, kSine));
  EXPECT_EQ(plug.ReadDeviceInfo().nominalRate, 48000);
  // A poll reads four properties of the device with one connection to the server.
  const std::uint64_t before = audiodev::SoundServerConnections();
  const spectrum_plugin::DeviceInfo polled = spectrum_plugin::QueryDevice(kSine, 1);
  EXPECT_EQ(polled.nominalRate, 48000);
  EXPECT_EQ(polled.channelNames, std::vector<std::string>{"Mono"});
  EXPECT_EQ(audiodev::SoundServerConnections() - before, 1u);
  status = plug.ReadAudioInput(false);
  EXPECT_EQ(status.rates, (std::vector<double>{48000}));
  EXPECT_EQ(status.channelNames, (std::vector<std::string>{"Mono"}));
  EXPECT_TRUE(status.clockNames.empty());
  EXPECT_EQ(status.currentClock, -1);

  // A one-channel source is logged as what is measured: one channel, as mono.
  plug.FollowDeviceRate(false);
  EXPECT_EQ(
      LogLinesWith(std::string("audio running: ") + kSine + ", input 1 (mono), 48000 Hz").size(),
      1u);
  plug.SelectAudioInput(kSine, 1);
  EXPECT_EQ(LogLinesWith(std::string("input chosen: ") + kSine + ", input 1 (mono)").size(), 1u);
  EXPECT_TRUE(LogLinesWith("inputs 1/2").empty());
}

TEST_F(DeviceStream, StreamFollowsTheSourcesNewRate) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  plug.ReadAudioInput(true);
  ASSERT_TRUE(AwaitSineResult(plug, [](const auto& info) { return info.nominalRate == 48000; }));

  ASSERT_TRUE(server.Restart(44100));
  ASSERT_TRUE(AwaitSineResult(plug, [](const auto& info) { return info.nominalRate == 44100; }));
  // The host's own connection to the server is back (within half a second of the server).
  const auto back = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (host->GetAudioInputNames().empty() && std::chrono::steady_clock::now() < back)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The interface's once-a-second calls: the second new result with the new rate reopens.
  plug.ReadAudioInput(false);
  plug.FollowDeviceRate(false);
  ASSERT_TRUE(AwaitNewPoll(plug, kSine));
  plug.ReadAudioInput(false);
  plug.FollowDeviceRate(false);

  EXPECT_EQ(host->streamSampleRate, 44100) << host->lastAudioError;
  EXPECT_TRUE(test_support::AwaitRunning(*host));
  EXPECT_EQ(LogLinesWith(std::string("device ") + kSine +
                         " runs at 44100 Hz, the stream at 48000 Hz: reopening the stream")
                .size(),
            1u);
  EXPECT_EQ(LogLinesWith("stream reopened at 44100 Hz").size(), 1u);
  EXPECT_EQ(plug.ReadAudioInput(false).streamRate, 44100);
}

// The page's once-a-second polls until `shown` holds for the input list; the number of polls it
// took, or 0 when it did not within ten.
template <class Shown>
int PagePollsUntil(SpectrumAnalyzer& plug, Shown shown) {
  for (int poll = 1; poll <= 10; ++poll) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (shown(plug.ReadAudioInput(true).inputs)) return poll;
  }
  return 0;
}

TEST_F(DeviceStream, TheInputListFollowsTheServerByName) {
  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  ASSERT_TRUE(host->TryToChangeAudio()) << host->lastAudioError;
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  const std::string added = "Monitor of Added";
  auto listed = [&added](const std::vector<std::string>& inputs) {
    return std::find(inputs.begin(), inputs.end(), added) != inputs.end();
  };
  std::vector<std::string> inputs = plug.ReadAudioInput(true).inputs;  // the page opens
  ASSERT_FALSE(listed(inputs));
  EXPECT_NE(std::find(inputs.begin(), inputs.end(), kSine), inputs.end());

  const auto module = server.Pactl(
      "load-module module-null-sink sink_name=added sink_properties=device.description=Added");
  ASSERT_TRUE(module);
  // Within two seconds: by the page's second poll at the latest.
  const int polls = PagePollsUntil(plug, listed);
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 2);
  // The newcomer's channel count comes with it, and the host opens it by its name.
  ASSERT_TRUE(host->SelectAudioInput(added, 1)) << host->lastAudioError;
  EXPECT_EQ(host->blocks.openedInputs, 2);
  const SpectrumAnalyzer::AudioInputStatus status = plug.ReadAudioInput(true);
  EXPECT_EQ(status.input, added);
  EXPECT_EQ(status.channels, 2);
  ASSERT_TRUE(host->SelectAudioInput(kSine, 1)) << host->lastAudioError;

  ASSERT_TRUE(server.Pactl("unload-module " + *module));
  const int gone = PagePollsUntil(plug, [&](const auto& now) { return !listed(now); });
  EXPECT_GE(gone, 1);
  EXPECT_LE(gone, 2);
  // The list the host reads itself (the preferences dialog, the other drivers) agrees.
  const std::vector<std::string> hostNames = host->GetAudioInputNames();
  EXPECT_FALSE(listed(hostNames));
  EXPECT_NE(std::find(hostNames.begin(), hostNames.end(), kSine), hostNames.end());
}

TEST(DeviceFollowerWithoutServer, BoxOfAFailedReopenGoesToTheMainLoopsPoster) {
  test_support::TempHome home;
  audiodev::FakeDeviceSystem fake;
  audiodev::FakeDevice device;
  device.name = "Interface";
  device.nominalRate = 48000;
  fake.Add(device);
  audiodev::UseDeviceSystem(&fake);
  test_support::NoSoundServer noServer;
  std::vector<std::string> boxes;
  iplug::SetMessageBoxPoster([&](const std::string& text, const std::string& title,
                                 iplug::BoxButtons, std::function<void(bool)> closed) {
    boxes.push_back(title + ": " + text);  // a real poster shows it from the main loop
    closed(false);
  });

  IPlugAPPHost* host = IPlugAPPHost::Create();
  ASSERT_TRUE(host->Init());
  host->settings.inputDevice = "Interface";  // known to the device functions, not to the server
  host->streamSampleRate = 44100;
  SpectrumAnalyzer& plug = AnalyzerOf(*host->plug);
  plug.SelectRate(48000);  // the device is at 48 kHz already: a forced follow reopens at once
  const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller = plug.poller;
  IPlugAPPHost::sInstance.reset();
  EXPECT_TRUE(plugin_test::AwaitFinished(poller));

  iplug::SetMessageBoxPoster({});
  audiodev::UseDeviceSystem(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Error: Please check the audio settings: sound server: ", 0), 0u)
      << boxes[0];
  EXPECT_EQ(LogLinesWith("stream could not be reopened (44100 Hz)").size(), 1u);
}

}  // namespace
