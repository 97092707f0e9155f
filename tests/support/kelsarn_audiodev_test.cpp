/*
 * Checks the audio-device helpers against a fake device system. Each fixture test installs it
 * before running and removes it afterwards. Devices are looked up by name after trimming spaces
 * and tabs. The helpers read and set nominal sample rates and clock sources and read input channel
 * names. Each degrades to an empty or failing answer for a missing device or bad input. Names read
 * from a device are trimmed, cut to a byte limit and cleaned of invalid text.
 */
#include "support/kelsarn_audiodev.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/audiodev/fake_device_system.h"

namespace {

using audiodev::FakeDevice;
using audiodev::Scope;

// Every test in the fixture gets a fresh fake, and the real device system is restored in TearDown.
class AudioDevFunctions : public ::testing::Test {
 protected:
  void SetUp() override { audiodev::UseDeviceSystem(&fake); }
  void TearDown() override { audiodev::UseDeviceSystem(nullptr); }
  audiodev::FakeDeviceSystem fake;
};

// Standard rates are offered when they lie inside a range widened by 1 Hz on each side. 95999.5 to
// 96000 offers 96000. 44101.5 to 47998.5 misses 44100 and 48000 by 1.5 Hz each, so it offers none.
TEST_F(AudioDevFunctions, OffersTheStandardRatesInsideTheRangesWithOneHertzTolerance) {
  struct Case {
    const char* what;
    std::vector<audiodev::RateRange> ranges;
    std::vector<double> expected;
  } cases[] = {
      {"one wide range", {{44100, 192000}}, {44100, 48000, 88200, 96000, 176400, 192000}},
      {"two narrow ranges", {{48000, 48000}, {95999.5, 96000}}, {48000, 96000}},
      {"just outside the tolerance", {{44101.5, 47998.5}}, {}},
      {"no ranges", {}, {}},
  };
  // Each device is removed after its case, so only one device carries a given name at a time.
  for (const Case& c : cases) {
    FakeDevice device;
    device.name = c.what;
    device.rates = c.ranges;
    const auto id = fake.Add(device);
    EXPECT_EQ(kelsarn_audiodev::NominalRates(c.what), c.expected) << c.what;
    fake.Remove(id);
  }
  EXPECT_TRUE(kelsarn_audiodev::NominalRates("missing").empty());
}

// Lookup trims spaces and tabs only and then compares bytes exactly. A different case or an inner
// newline finds nothing, and an unknown name gives rate 0.
TEST_F(AudioDevFunctions, FindsDevicesByTrimmedNameOnly) {
  FakeDevice device;
  device.name = "\t Studio Interface  ";
  device.nominalRate = 96000;
  fake.Add(device);
  EXPECT_EQ(kelsarn_audiodev::NominalRate(" Studio Interface"), 96000);
  EXPECT_EQ(kelsarn_audiodev::NominalRate("Studio Interface\t"), 96000);
  EXPECT_EQ(kelsarn_audiodev::NominalRate("studio interface"), 0);  // exact bytes after trimming
  EXPECT_EQ(kelsarn_audiodev::NominalRate("Studio\nInterface"), 0);
  EXPECT_EQ(kelsarn_audiodev::Trim(" \t \t"), "");
  // Nothing is trimmed here, because the string starts and ends with a newline, which is not
  // trimmed.
  EXPECT_EQ(kelsarn_audiodev::Trim("\n a b \n"), "\n a b \n");
}

// Zero, negative and NaN rates are refused, as is a device that does not exist. A valid rate is
// written to the device.
TEST_F(AudioDevFunctions, SetsRatesAndRefusesNonsense) {
  FakeDevice device;
  device.name = "Box";
  const auto id = fake.Add(device);
  EXPECT_FALSE(kelsarn_audiodev::SetNominalRate("Box", 0));
  EXPECT_FALSE(kelsarn_audiodev::SetNominalRate("Box", -48000));
  EXPECT_FALSE(kelsarn_audiodev::SetNominalRate("Box", std::nan("")));
  EXPECT_FALSE(kelsarn_audiodev::SetNominalRate("Gone", 44100));
  EXPECT_TRUE(kelsarn_audiodev::SetNominalRate("Box", 44100));
  EXPECT_EQ(fake.Device(id).nominalRate, 44100);
}

TEST_F(AudioDevFunctions, ListsClocksInTheInputScopeAndNamesUnnamedOnes) {
  FakeDevice device;
  device.name = "Clocked";
  device.clockScope = Scope::Input;
  device.clocks = {{7, std::string("Internal")}, {42, std::nullopt}};
  device.currentClock = 42;
  const auto id = fake.Add(device);
  const auto clocks = kelsarn_audiodev::Clocks("Clocked");
  // Names and ids are parallel lists. A clock without a name gets "Source <id>", and current is
  // the index of the device's current clock in these lists.
  EXPECT_EQ(clocks.names, (std::vector<std::string>{"Internal", "Source 42"}));
  EXPECT_EQ(clocks.ids, (std::vector<std::uint32_t>{7, 42}));
  EXPECT_EQ(clocks.current, 1);
  EXPECT_TRUE(kelsarn_audiodev::SetClock("Clocked", 7));
  EXPECT_EQ(fake.Device(id).currentClock, 7u);
  EXPECT_FALSE(kelsarn_audiodev::SetClock("Clocked", 99));

  // A device without clocks gives empty lists and current -1. Setting any clock fails, just as for
  // an unknown clock id or a missing device.
  FakeDevice plain;
  plain.name = "Plain";
  fake.Add(plain);
  const auto none = kelsarn_audiodev::Clocks("Plain");
  EXPECT_TRUE(none.names.empty());
  EXPECT_EQ(none.current, -1);
  EXPECT_FALSE(kelsarn_audiodev::SetClock("Plain", 0));
  EXPECT_FALSE(kelsarn_audiodev::SetClock("Missing", 0));
}

TEST_F(AudioDevFunctions, ChannelNamesAlwaysHaveTheAskedCount) {
  FakeDevice device;
  device.name = "Duo";
  device.channelNames = {std::string("  Mic 1 "), std::nullopt};
  fake.Add(device);
  // The result always has the asked count. Names are trimmed, and missing or absent names become
  // empty strings.
  EXPECT_EQ(kelsarn_audiodev::InputChannelNames("Duo", 4),
            (std::vector<std::string>{"Mic 1", "", "", ""}));
  EXPECT_EQ(kelsarn_audiodev::InputChannelNames("Missing", 2), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(kelsarn_audiodev::InputChannelNames("Duo", 0).empty());
  // A zero or negative count gives an empty list rather than an error.
  EXPECT_TRUE(kelsarn_audiodev::InputChannelNames("Duo", -3).empty());
}

TEST_F(AudioDevFunctions, LongAndInvalidNamesAreCutSafely) {
  FakeDevice device;
  device.name = "Dev";
  device.channelNames = {std::string(600, 'a') + "\xC3\xA9", std::string("bad\xFF")};
  fake.Add(device);
  const auto names = kelsarn_audiodev::InputChannelNames("Dev", 2);
  // The 600-byte name is cut to 511 bytes, so the two-byte character after the 600 'a's is dropped
  // whole.
  EXPECT_EQ(names[0], std::string(511, 'a'));
  // An invalid byte is replaced by '?'.
  EXPECT_EQ(names[1], "bad?");
}

// The second call changes nothing.
TEST(AudioDevBackground, IsKeptOncePerProcess) {
  kelsarn_audiodev::KeepRunningInBackground();
  kelsarn_audiodev::KeepRunningInBackground();
  EXPECT_TRUE(kelsarn_audiodev::IsRunningInBackgroundKept());
  // After the process is kept running in the background, kelsarn_sysaudio::Create returns false.
  EXPECT_FALSE(kelsarn_sysaudio::Create());
}

}  // namespace
