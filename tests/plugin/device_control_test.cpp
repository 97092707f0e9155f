// Device control against the in-memory device system and a stand-in host stream, with the
// device control's clock in the test's hand.

#include <gtest/gtest.h>

#include "platform/audiodev/fake_device_system.h"
#include "plugin/spectrum_analyzer.h"
#include "support/bounded_device_call.h"
#include "tests/plugin/device_control_fixture.h"

namespace {

using audiodev::FakeDevice;
using plugin_test::AwaitNewPoll;
using plugin_test::LogLinesWith;
using plugin_test::StandInHost;

// Nanoseconds per second. The fixture's clock is kept in these units, so adding 2 * kSecond moves
// the device control's clock forward by two seconds.
constexpr std::int64_t kSecond = 1'000'000'000;

// Each test gets a new analyser wired to the fake device system and a StandInHost, and the
// analyser reads its clock from clockNs. The tests therefore move time by hand and never wait for
// the ten-second interval.
class DeviceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is installed before the analyser is built, so any device call the analyser or its
    // poller thread makes goes to it.
    audiodev::UseDeviceSystem(&fake);
    plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});
    auto standIn = std::make_unique<StandInHost>();
    // The raw pointer is taken before ownership moves into the analyser. The tests then set the
    // host's state through it.
    host = standIn.get();
    plug->SetHostLink(std::move(standIn));
    // Every read of the analyser's steady clock returns clockNs, so the reopen interval and the
    // measuring windows depend only on what a test adds.
    plug->steadyNow = [this] { return clockNs; };
  }
  void TearDown() override {
    // A test that left the fake blocked would keep the poller thread stuck in a device call, and
    // AwaitFinished would then time out.
    fake.Unblock();
    // A shared copy of the poller outlives plug.reset(), so its finished flag can still be read
    // once the analyser is gone.
    const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller = plug->poller;
    plug.reset();
    // The poller thread reaches the device system until it ends: it must end before the fake.
    EXPECT_TRUE(plugin_test::AwaitFinished(poller));
    // The fake is detached only after the poller thread is seen to have ended.
    audiodev::UseDeviceSystem(nullptr);
  }

  // Each device added here accepts 44100 to 96000 Hz and has two named channels. The fake's id is
  // returned for Remove and Device.
  audiodev::DeviceId AddDevice(const std::string& name, double rate) {
    FakeDevice device;
    device.name = name;
    device.nominalRate = rate;
    device.rates = {{44100, 96000}};
    device.channelNames = {std::string("In 1"), std::string("In 2")};
    return fake.Add(device);
  }
  // The host's error and first channel keep whatever values they already had.
  void RunStream(const std::string& input, double rate) {
    host->state.input = input;
    host->state.running = true;
    host->state.streamRate = rate;
  }
  // One second of the interface: the status, then the rate follower.
  void PollAndFollow() {
    // Follows only on a poll result newer than the last one seen for the current input.
    // ASSERT_TRUE inside this void helper returns from the helper, not from the test.
    ASSERT_TRUE(AwaitNewPoll(*plug, host->state.input));
    // The false argument lets the follower's own timing apply. The calls with true elsewhere act
    // at once.
    plug->FollowDeviceRate(false);
  }

  test_support::TempHome home;
  audiodev::FakeDeviceSystem fake;
  std::unique_ptr<SpectrumAnalyzer> plug;
  StandInHost* host = nullptr;
  // Starting at 5 s rather than 0 lets the first reopen tell "never reopened" apart from "reopened
  // at time zero".
  std::int64_t clockNs = 5 * kSecond;
};

// Trace: the reopen happens at 5 s. Four polls two seconds apart reach 13 s, which is 8 s later,
// so there is no reopen. One more poll at 2 s plus 1 ns reaches 15 s plus 1 ns, just past ten
// seconds, and reopens.
TEST_F(DeviceControl, MismatchReopensAtTheSecondNewPollThenAtMostEveryTenSeconds) {
  AddDevice("Interface", 48000);
  // reopenRate is unset, so each reopen leaves streamRate at 44100 while the device stays at
  // 48000.
  RunStream("Interface", 44100);  // reopening keeps 44100: the mismatch persists
  plug->ReadAudioInput(true);

  PollAndFollow();
  EXPECT_EQ(host->reopens, 0);
  PollAndFollow();
  EXPECT_EQ(host->reopens, 1);  // the last reopen was "never", not 10 s after the clock's zero

  for (int poll = 0; poll < 4; ++poll) {
    clockNs += 2 * kSecond;
    PollAndFollow();
  }
  EXPECT_EQ(host->reopens, 1) << "8 s after the reopen";
  clockNs += 2 * kSecond + 1;
  PollAndFollow();
  EXPECT_EQ(host->reopens, 2) << "just over 10 s after the reopen";
  // "reopening" matches the reason line but not "stream reopened", so the count of two is one
  // reason line per reopen.
  EXPECT_EQ(LogLinesWith("reopening").size(), 2u);
  EXPECT_EQ(LogLinesWith("device Interface runs at 48000 Hz, the stream at 44100 Hz: reopening "
                         "the stream")
                .size(),
            2u);
  EXPECT_EQ(LogLinesWith("stream reopened at 44100 Hz").size(), 2u);
}

// A device rate within 0.5 Hz of the stream's, either way, counts as a match, while 0.6 Hz does
// not. A device rate of 0 never causes a reopen.
TEST_F(DeviceControl, HalfAHertzOrLessIsNoMismatch) {
  struct Case {
    double device;
    double stream;
    int reopens;
  } cases[] = {
      {48000.5, 48000, 0}, {47999.5, 48000, 0}, {48000, 48000, 0},
      {48000.6, 48000, 1}, {44100, 48000, 1},   {0, 48000, 0},
  };
  for (const Case& c : cases) {
    const auto id = AddDevice("Interface", c.device);
    RunStream("Interface", c.stream);
    // Reset so that each case counts only its own forced follow.
    host->reopens = 0;
    // The 48000.6 and 44100 cases both reopen with no clock change between them. A forced follow
    // is therefore not held back by the ten-second interval.
    plug->FollowDeviceRate(true);
    EXPECT_EQ(host->reopens, c.reopens) << c.device << " against " << c.stream;
    // Removed so that the next case's device is the only one of that name.
    fake.Remove(id);
  }
}

TEST_F(DeviceControl, AFailedReopenIsLoggedAndRetriedAfterTheInterval) {
  AddDevice("Interface", 48000);
  RunStream("Interface", 44100);
  // TryToChangeAudio counts in reopens even when it fails, so reopens counts attempts.
  host->reopenSucceeds = false;
  plug->ReadAudioInput(true);
  PollAndFollow();
  PollAndFollow();
  EXPECT_EQ(LogLinesWith("stream could not be reopened (44100 Hz)").size(), 1u);
  PollAndFollow();
  PollAndFollow();
  EXPECT_EQ(host->reopens, 1);
  // The failed attempt came at 5 s. Moving 11 s on puts the clock at 16 s, past the interval, so a
  // failure is retried on the same schedule as a success.
  clockNs += 11 * kSecond;
  PollAndFollow();
  EXPECT_EQ(host->reopens, 2);
}

TEST_F(DeviceControl, ChosenRateReopensAtOnce) {
  const auto id = AddDevice("Interface", 44100);
  RunStream("Interface", 44100);
  // The reopened stream takes the fake device's rate at that moment, so streamRate shows what
  // SelectRate actually set.
  host->reopenRate = [this, id] { return fake.Device(id).nominalRate; };
  // One call sets the device's rate and reopens the stream at once, without waiting for polls.
  plug->SelectRate(48000);
  EXPECT_EQ(fake.Device(id).nominalRate, 48000);
  EXPECT_EQ(host->reopens, 1);
  EXPECT_EQ(host->state.streamRate, 48000);
  EXPECT_EQ(LogLinesWith("device rate chosen: 48000 Hz").size(), 1u);
  EXPECT_EQ(LogLinesWith("stream reopened at 48000 Hz").size(), 1u);
}

// The device refuses rate changes. The 96000 choice writes its "chosen" line and nothing more, and
// the NaN choice writes nothing at all.
TEST_F(DeviceControl, RefusedRateChangeWritesOnlyTheChosenLine) {
  FakeDevice device;
  device.name = "Fixed";
  device.nominalRate = 44100;
  device.acceptsRateChanges = false;
  fake.Add(device);
  RunStream("Fixed", 44100);
  plug->SelectRate(96000);
  plug->SelectRate(std::nan(""));
  EXPECT_EQ(host->reopens, 0);
  EXPECT_EQ(LogLinesWith("device rate chosen").size(), 1u);
  EXPECT_TRUE(LogLinesWith("reopen").empty());
}

// Clocks are chosen by their position in the list, not by their id. Index 1 is the entry with id
// 9, and since it has no name it is logged as "Source 9". Indices 2 and -1 lie outside the
// two-entry list and are ignored without a line.
TEST_F(DeviceControl, ChosenClockIsSetAndOutOfRangeChoicesAreIgnored) {
  FakeDevice device;
  device.name = "Clocked";
  device.nominalRate = 48000;
  device.clockScope = audiodev::Scope::Input;
  device.clocks = {{7, std::string("Internal")}, {9, std::nullopt}};
  device.currentClock = 7;
  const auto id = fake.Add(device);
  RunStream("Clocked", 48000);
  plug->SelectClock(1);
  EXPECT_EQ(fake.Device(id).currentClock, 9u);
  EXPECT_EQ(LogLinesWith("clock source chosen: Source 9").size(), 1u);
  plug->SelectClock(2);
  plug->SelectClock(-1);
  EXPECT_EQ(LogLinesWith("clock source chosen").size(), 1u);
  EXPECT_EQ(host->reopens, 0);  // the rate still matches
}

TEST_F(DeviceControl, ArrivalAt47kHzFor48kHzIsReportedOnceAfterTwoStableWindows) {
  RunStream("", 48000);
  plug->FollowDeviceRate(false);  // the first window starts here
  // Each window advances the clock and adds arriving × seconds samples; for example, 47000 Hz over
  // 4 s adds 188000. The helper returns the measured rate the analyser then reports.
  const auto window = [this](double arriving, double seconds) {
    clockNs += static_cast<std::int64_t>(seconds * kSecond);
    plug->sampleCounter.fetch_add(static_cast<std::uint64_t>(arriving * seconds));
    plug->FollowDeviceRate(false);
    return plug->ReadAudioInput(false).measuredRate;
  };
  EXPECT_EQ(window(47000, 4), 0) << "one window is not yet stable";
  // The 2 s window is too short to measure. It keeps counting, and with the next 2 s it forms a
  // second 4 s window that agrees with the first.
  EXPECT_EQ(window(47000, 2), 0) << "a short window measures nothing";
  EXPECT_NEAR(window(47000, 2), 47000, 1) << "the second window of 4 s";
  EXPECT_NEAR(window(47000, 4), 47000, 1);
  // 47000 is reported in two windows but logged only once.
  EXPECT_EQ(LogLinesWith("samples arrive at 47000 Hz, the stream runs at 48000 Hz").size(), 1u);

  // Arrival back at the stream rate clears the report. 48100 Hz in the next window neither reports
  // a rate nor logs a new line.
  EXPECT_EQ(window(48000, 4), 0);
  EXPECT_EQ(window(48100, 4), 0);
  EXPECT_EQ(LogLinesWith("samples arrive at the stream rate again").size(), 1u);
  EXPECT_EQ(LogLinesWith("samples arrive at 47000 Hz").size(), 1u);

  // Once the stream stops, the reported rate goes back to 0.
  host->state.running = false;
  plug->FollowDeviceRate(false);
  EXPECT_EQ(plug->reportedRate, 0);
}

// A status line is written only when the text it would write changes. Repeated follows, forced or
// not, do not repeat it.
TEST_F(DeviceControl, NotRunningLineIsLoggedOnceUntilSomethingChanges) {
  plug->FollowDeviceRate(false);
  plug->FollowDeviceRate(false);
  plug->FollowDeviceRate(true);
  EXPECT_EQ(LogLinesWith("audio not running").size(), 1u);
  EXPECT_EQ(LogLinesWith("audio not running: no input").front(), "audio not running: no input");

  host->state.error = "device gone";
  plug->FollowDeviceRate(false);
  plug->FollowDeviceRate(false);
  EXPECT_EQ(LogLinesWith("audio not running: no input, device gone").size(), 1u);

  RunStream("Interface", 48000);
  // First channel 3 with two channels is logged as "inputs 3/4", the pair that starts at the first
  // channel.
  host->state.firstChannel = 3;
  plug->FollowDeviceRate(false);
  host->state.streamRate = 44100;
  plug->FollowDeviceRate(false);
  plug->FollowDeviceRate(false);
  EXPECT_EQ(LogLinesWith("audio running: Interface, inputs 3/4, 48000 Hz").size(), 1u);
  EXPECT_EQ(LogLinesWith("audio running: Interface, inputs 3/4, 44100 Hz").size(), 1u);
  // Four lines in all: two for not running and two for running.
  EXPECT_EQ(LogLinesWith("audio ").size(), 4u);
}

// The device layer's warnings while the stream runs have lines of their own: the running line
// is not written again for them, and the next loss is written with its reason.
TEST_F(DeviceControl, AWarningWhileRunningWritesNoSecondRunningLine) {
  RunStream("Interface", 48000);
  plug->FollowDeviceRate(false);
  host->state.error = "audio read error";
  plug->FollowDeviceRate(false);
  host->state.error = "another read error";
  plug->FollowDeviceRate(false);
  EXPECT_EQ(LogLinesWith("audio running: Interface, ").size(), 1u);

  host->state.running = false;
  host->state.error = "the stream was lost";
  plug->FollowDeviceRate(false);
  host->state.error = "the stream was lost, again";
  plug->FollowDeviceRate(false);
  // While the stream is down, a changed error text writes a new loss line. That gives one running
  // line and two loss lines.
  EXPECT_EQ(LogLinesWith("audio not running: Interface, ").size(), 2u);
  EXPECT_EQ(LogLinesWith("audio ").size(), 3u);
}

TEST_F(DeviceControl, StatusCarriesThePollersResultForTheCurrentInput) {
  FakeDevice device;
  // The name has padding here, but the host's name "Interface" still matches it, so names are
  // compared trimmed.
  device.name = "  Interface\t";  // the device system pads it; the host lists it trimmed
  device.nominalRate = 96000;
  device.rates = {{44100, 96000}};
  device.clockScope = audiodev::Scope::Global;
  device.clocks = {{1, std::string("Word Clock")}, {2, std::string("Internal")}};
  device.currentClock = 2;
  device.channelNames = {std::string(" Mic 1 "), std::nullopt, std::string("Line 3")};
  fake.Add(device);
  RunStream("Interface", 96000);
  host->names = {"Interface", "Other"};
  host->channels = 4;
  host->state.error = "";

  SpectrumAnalyzer::AudioInputStatus status = plug->ReadAudioInput(true);
  EXPECT_TRUE(status.host);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.inputs, host->names);
  // A read with true carries the host's input list and channel count. A read with false leaves the
  // list empty.
  EXPECT_EQ(status.channels, 4);
  ASSERT_TRUE(AwaitNewPoll(*plug, "Interface"));
  status = plug->ReadAudioInput(false);
  EXPECT_EQ(status.channels, 4) << "the count of the last listing";
  EXPECT_TRUE(status.inputs.empty());
  EXPECT_EQ(status.clockNames, (std::vector<std::string>{"Word Clock", "Internal"}));
  // The current clock is index 1 because id 2 is the second entry.
  EXPECT_EQ(status.currentClock, 1);
  // Names are trimmed, a missing name becomes "", and the list is padded to the host's four
  // channels.
  EXPECT_EQ(status.channelNames, (std::vector<std::string>{"Mic 1", "", "Line 3", ""}));
  // The device's 44100 to 96000 Hz range is listed as the standard rates within it.
  EXPECT_EQ(status.rates, (std::vector<double>{44100, 48000, 88200, 96000}));
  EXPECT_EQ(status.streamRate, 96000);

  host->state.input = "Other";  // listed by the host, unknown to the device functions
  plug->ReadAudioInput(false);
  ASSERT_TRUE(AwaitNewPoll(*plug, "Other"));
  status = plug->ReadAudioInput(false);
  // An input the device functions do not know gives no clocks and no rates, -1 for the clock, and
  // four empty channel names.
  EXPECT_TRUE(status.clockNames.empty());
  EXPECT_EQ(status.currentClock, -1);
  EXPECT_TRUE(status.rates.empty());
  EXPECT_EQ(status.channelNames, (std::vector<std::string>(4)));
}

TEST_F(DeviceControl, RequestForTheSameDeviceChangesNothingAndAnotherCountQueriesAgain) {
  AddDevice("Interface", 48000);
  SpectrumAnalyzer::DevicePoller& poller = *plug->poller;
  // Request returns true only when the device or the channel count differs from the current
  // request.
  EXPECT_TRUE(poller.Request("Interface", 1));
  EXPECT_FALSE(poller.Request("Interface", 1));
  EXPECT_TRUE(poller.Request("Interface", 2));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the query for two channels has been stored; the fake device has two channel names.
  while (plug->ReadDeviceInfo().channelNames.size() != 2 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(plug->ReadDeviceInfo().channelNames, (std::vector<std::string>{"In 1", "In 2"}));
}

TEST_F(DeviceControl, NoInputDeviceMeansEmptyRecordsAndNoFollowing) {
  RunStream("", 44100);
  plug->ReadAudioInput(true);
  PollAndFollow();
  PollAndFollow();
  const SpectrumAnalyzer::DeviceInfo info = plug->ReadDeviceInfo();
  EXPECT_EQ(info.nominalRate, 0);
  EXPECT_TRUE(info.rates.empty());
  EXPECT_TRUE(info.clockNames.empty());
  EXPECT_TRUE(info.channelNames.empty());
  EXPECT_EQ(info.currentClock, -1);
  EXPECT_EQ(host->reopens, 0);
  // With no input device, not a single device call is made.
  EXPECT_EQ(fake.Calls(), 0);
}

TEST_F(DeviceControl, WithoutAHostNothingHappens) {
  plug->SetHostLink(nullptr);
  AddDevice("Interface", 48000);
  const SpectrumAnalyzer::AudioInputStatus status = plug->ReadAudioInput(true);
  // With no host link, the status keeps its defaults: first channel 1 and clock -1.
  EXPECT_FALSE(status.host);
  EXPECT_EQ(status.firstChannel, 1);
  EXPECT_EQ(status.currentClock, -1);
  plug->SelectAudioInput("Interface", 1);
  plug->SelectRate(48000);
  plug->SelectClock(0);
  plug->FollowDeviceRate(true);
  EXPECT_TRUE(LogLinesWith("chosen").empty());
  EXPECT_TRUE(LogLinesWith("audio ").empty());
  EXPECT_EQ(fake.Calls(), 0);
}

TEST_F(DeviceControl, ChosenInputIsLoggedAndHandedToTheHost) {
  // First channel 0 is raised to 1, which is logged as "inputs 1/2".
  plug->SelectAudioInput("Interface", 0);
  EXPECT_EQ(host->inputChoices, 1);
  EXPECT_EQ(host->state.firstChannel, 1u);
  EXPECT_EQ(LogLinesWith("input chosen: Interface, inputs 1/2").size(), 1u);
  // The largest int is lowered to 65535, so the logged pair ends at 65536.
  plug->SelectAudioInput("Interface", 2147483647);
  EXPECT_EQ(LogLinesWith("input chosen: Interface, inputs 65535/65536").size(), 1u);
}

TEST_F(DeviceControl, HangingDriverDoesNotHoldTheMainThread) {
  AddDevice("Interface", 44100);
  RunStream("Interface", 44100);
  // While the fake is blocked, every device call waits until it is unblocked.
  fake.Block();
  plug->SelectRate(48000);       // abandoned after the bound
  plug->FollowDeviceRate(true);  // refused at once while the abandoned call still runs
  EXPECT_EQ(host->reopens, 0);
  EXPECT_EQ(LogLinesWith("device rate chosen: 48000 Hz").size(), 1u);
  fake.Unblock();
  // Once the abandoned call has returned, device calls are made again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A claim succeeds only once the abandoned call has given up the slot. It is released at once so
  // the follow below can take it.
  while (!kelsarn_audiodev::ClaimDeviceCallSlot() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kelsarn_audiodev::ReleaseDeviceCallSlot();
  plug->FollowDeviceRate(true);
  // The device now runs at 48000 against a stream at 44100, so the forced follow reopens.
  EXPECT_EQ(host->reopens, 1);  // the abandoned change did reach the device in the end
}

// Waits (bounded) until an abandoned device call has returned; false when it did not.
bool AwaitFreeDeviceCallSlot() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!kelsarn_audiodev::IsDeviceCallSlotFree() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Checked once more after the loop, so a slot freed right at the deadline still counts.
  return kelsarn_audiodev::IsDeviceCallSlotFree();
}

TEST_F(DeviceControl, AClockChoiceThatDoesNotGetThroughIsLoggedAndTriedAgain) {
  FakeDevice device;
  device.name = "Clocked";
  device.clockScope = audiodev::Scope::Global;
  device.clocks = {{7, std::string("Internal")}, {9, std::string("Word Clock")}};
  device.currentClock = 7;
  const auto id = fake.Add(device);
  RunStream("Clocked", 48000);

  // The device hangs: the query is abandoned after the bound.
  fake.Block();
  // Index 1 is logged as "clock source 2", numbered from one.
  plug->SelectClock(1);
  EXPECT_EQ(
      LogLinesWith("clock source 2 of Clocked waits: the device did not answer in time").size(),
      1u);
  // While the abandoned call still runs, nothing is tried.
  plug->OnIdle();
  EXPECT_EQ(fake.Device(id).currentClock, 7u);
  fake.Unblock();
  ASSERT_TRUE(AwaitFreeDeviceCallSlot());
  plug->OnIdle();
  EXPECT_EQ(fake.Device(id).currentClock, 9u);
  EXPECT_EQ(LogLinesWith("clock source chosen: Word Clock").size(), 1u);
  // A choice that got through is no longer pending.
  EXPECT_FALSE(plug->pendingClock);

  // An earlier call still runs (a rate change): the choice waits for it without a device call.
  fake.Block();
  // The blocked rate change holds the slot, so the clock choice below is queued without a device
  // call of its own.
  plug->SelectRate(44100);
  plug->SelectClock(0);
  EXPECT_EQ(LogLinesWith("clock source 1 of Clocked waits: an earlier device call has not "
                         "returned")
                .size(),
            1u);
  fake.Unblock();
  ASSERT_TRUE(AwaitFreeDeviceCallSlot());
  plug->OnIdle();
  // Index 0 is the entry with id 7, set on the first idle after the slot is free.
  EXPECT_EQ(fake.Device(id).currentClock, 7u);
  EXPECT_EQ(LogLinesWith("clock source chosen: Internal").size(), 1u);
}

TEST_F(DeviceControl, AClockChoiceIsGivenUpWithALineAfterThreeAttempts) {
  FakeDevice device;
  device.name = "Clocked";
  device.clockScope = audiodev::Scope::Global;
  device.clocks = {{7, std::string("Internal")}, {9, std::string("Word Clock")}};
  fake.Add(device);
  RunStream("Clocked", 48000);
  // Each attempt meets a device that hangs again.
  fake.Block();
  // This is the first of three attempts, and each meets a blocked device. The two retries come
  // from OnIdle.
  plug->SelectClock(1);
  for (int retry = 0; retry < 2; ++retry) {
    fake.Unblock();
    ASSERT_TRUE(AwaitFreeDeviceCallSlot());
    fake.Block();
    plug->OnIdle();
  }
  // Only the first two attempts write a "waits" line. The third writes the "given up" line
  // instead.
  EXPECT_EQ(
      LogLinesWith("clock source 2 of Clocked waits: the device did not answer in time").size(),
      2u);
  EXPECT_EQ(LogLinesWith("clock source 2 of Clocked not set: the device did not answer in time, "
                         "given up after 3 attempts")
                .size(),
            1u);
  EXPECT_FALSE(plug->pendingClock);
  // Unblocked so the third attempt's call ends and frees the slot before TearDown.
  fake.Unblock();
  ASSERT_TRUE(AwaitFreeDeviceCallSlot());
}

TEST_F(DeviceControl, DestructorReturnsWhileAQueryHangs) {
  AddDevice("Interface", 44100);
  RunStream("Interface", 44100);
  fake.Block();
  plug->ReadAudioInput(true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits until the poller thread's query is stuck in the blocked fake.
  while (fake.WaitingCalls() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(fake.WaitingCalls(), 1);
  const std::shared_ptr<SpectrumAnalyzer::DevicePoller> poller = plug->poller;
  plug.reset();
  {
    std::lock_guard<std::mutex> lock(poller->mutex);
    // The destructor has returned and asked the poller to stop, even though its thread is still
    // inside the device call.
    EXPECT_FALSE(poller->finished);
    EXPECT_TRUE(poller->stop);
  }
  fake.Unblock();
  EXPECT_TRUE(plugin_test::AwaitFinished(poller));
  // TearDown resets plug and reads its poller, so it needs a live analyser.
  plug = std::make_unique<SpectrumAnalyzer>(iplug::InstanceInfo{});  // for TearDown
}

}  // namespace
