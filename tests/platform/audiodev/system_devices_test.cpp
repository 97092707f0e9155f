#include <gtest/gtest.h>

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

TEST(SystemDevices, NoServerMeansNoSourcesButNoFailure) {
  test_support::NoSoundServer noServer;
  EXPECT_EQ(kelsarn_audiodev::NominalRate(kSine), 0);
  EXPECT_TRUE(kelsarn_audiodev::NominalRates(kSine).empty());
}

}  // namespace
