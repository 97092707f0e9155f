#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audiodev/device_system.h"
#include "support/kelsarn_audiodev.h"
#include "tests/common/pulse_server.h"

namespace {

// The sound server names the sine source after its frequency.
constexpr const char* kSine = "Sine source at 1000 Hz";

TEST(SystemDevices, ReadsTheSoundServersSourceAndFollowsItsRate) {
  test_support::PulseServer server(48000);
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();

  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 48000);
  EXPECT_EQ(kelsarn_audiodev::NominalRate(std::string(" ") + kSine + "\t"), 48000);
  EXPECT_EQ(kelsarn_audiodev::NominalRates(kSine), (std::vector<double>{48000}));
  EXPECT_EQ(kelsarn_audiodev::InputChannelNames(kSine, 2), (std::vector<std::string>{"Mono", ""}));
  EXPECT_FALSE(kelsarn_audiodev::SetNominalRate(kSine, 44100));
  EXPECT_TRUE(kelsarn_audiodev::Clocks(kSine).names.empty());

  ASSERT_TRUE(server.Restart(44100));
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 44100);
}

TEST(SystemDevices, ALookupConnectsOnceAndOneLookSharesItsConnection) {
  test_support::PulseServer server(48000);
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  // The monitor of the null sink comes before the sine source: a lookup passes two devices.
  const std::uint64_t before = audiodev::SoundServerConnections();
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 48000);
  EXPECT_EQ(audiodev::SoundServerConnections() - before, 1u);
  {
    const kelsarn_audiodev::OneLook look;
    EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 48000);
    EXPECT_TRUE(kelsarn_audiodev::Clocks(kSine).names.empty());
    EXPECT_EQ(kelsarn_audiodev::InputChannelNames(kSine, 1), std::vector<std::string>{"Mono"});
    EXPECT_EQ(kelsarn_audiodev::NominalRates(kSine), std::vector<double>{48000});
  }
  EXPECT_EQ(audiodev::SoundServerConnections() - before, 2u);
  // A look ends with its scope: the next one sees the server as it is then.
  ASSERT_TRUE(server.Restart(44100));
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 44100);
  EXPECT_EQ(audiodev::SoundServerConnections() - before, 3u);
}

// Looks at `device`'s rate until it reads `rate`, at most a hundred times 10 ms apart (the
// server tells of a change once its own loop has run); whether it did.
bool AwaitRate(const std::string& device, double rate) {
  for (int look = 0; look < 100; ++look) {
    if (kelsarn_audiodev::NominalRate(device) == rate) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SystemDevices, AWatchKeepsOneConnectionAndFollowsTheServersChanges) {
  test_support::PulseServer server(48000);
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  const std::uint64_t before = audiodev::SoundServerConnections();
  {
    const kelsarn_audiodev::KeptWatch watch;
    for (int poll = 0; poll < 3; ++poll) {
      const kelsarn_audiodev::OneLook look;
      EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 48000) << "poll " << poll;
      EXPECT_EQ(kelsarn_audiodev::InputChannelNames(kSine, 1), std::vector<std::string>{"Mono"});
    }
    EXPECT_EQ(audiodev::SoundServerConnections() - before, 1u);

    // A source that comes is found through the same connection, and one that goes is gone.
    const std::optional<std::string> module = server.Pactl(
        "load-module module-null-sink sink_name=extra rate=96000 "
        "sink_properties=device.description=Extra");
    ASSERT_TRUE(module.has_value());
    EXPECT_TRUE(AwaitRate("Monitor of Extra", 96000));
    ASSERT_TRUE(server.Pactl("unload-module " + *module).has_value());
    EXPECT_TRUE(AwaitRate("Monitor of Extra", 0));
    EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 48000);
    EXPECT_EQ(audiodev::SoundServerConnections() - before, 1u);

    // A server that restarts ends the connection; the next look makes a new one.
    ASSERT_TRUE(server.Restart(44100));
    EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 44100);
    EXPECT_EQ(audiodev::SoundServerConnections() - before, 2u);
    server.Kill();
    EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 0);
    ASSERT_TRUE(server.StartAgain());
    EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 44100);
  }
  // Without a watch each lookup connects again.
  const std::uint64_t watched = audiodev::SoundServerConnections();
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 44100);
  EXPECT_EQ(audiodev::SoundServerConnections() - watched, 1u);
}

TEST(SystemDevices, NoServerMeansNoSourcesButNoFailure) {
  test_support::NoSoundServer noServer;
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 0);
  EXPECT_TRUE(kelsarn_audiodev::NominalRates(kSine).empty());
}

}  // namespace
