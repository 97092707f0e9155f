// The sound server's connection against a private PulseAudio: the listing kept current by the
// server's events, the connection made again after the server returns, and a record stream
// pinned to its source.

#include "platform/audiodev/sound_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/common/pulse_server.h"

namespace {

using namespace std::chrono_literals;
using audiodev::RecordState;
using audiodev::ServerListing;
using audiodev::SoundServer;

// Whether a source in the listing bears exactly this name; sinks are not searched, so a null
// sink's own name never matches but its monitor does.
bool Lists(const ServerListing& listing, const std::string& source) {
  return std::any_of(listing.sources.begin(), listing.sources.end(),
                     [&](const audiodev::ServerDevice& d) { return d.name == source; });
}

// Waits (bounded) until the listing satisfies `done`; the time it took, or none.
template <class Done>
std::optional<double> SecondsUntil(const SoundServer& server, Done done,
                                   std::chrono::milliseconds limit = 5s) {
  // The steady clock is used so that a change of wall time cannot stretch or cut the limit; the
  // listing is read afresh every 5 ms, and the seconds returned let a test bound how soon the
  // server's events reach it.
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < limit) {
    if (done(server.Listing()))
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

// Each test gets its own private server at 48000 Hz, started before the test body and torn down
// after it.
class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the body from running where no server can be had, while a server
    // that is there but failed to start is a failure, not a skip.
    if (pulse.missing()) GTEST_SKIP() << pulse.problem();
    ASSERT_TRUE(pulse.running()) << pulse.problem();
  }
  test_support::PulseServer pulse{48000};
};

TEST(FragmentFrames, AreTheAskedLatencyButNeverLessThanTenMilliseconds) {
  struct Case {
    std::uint32_t latency;
    double rate;
    std::uint32_t frames;
  };
  // The asked latency is kept unless it is below 10 ms of the rate: 32 frames at 48000 Hz become
  // 480 and 128 at 44100 become 441, while 512 at 48000 stays 512. Half a frame rounds up, so
  // 22050 Hz gives 221 rather than 220.5. A zero rate gives zero frames.
  const Case cases[] = {
      {32, 48000, 480},   {256, 48000, 480},    {480, 48000, 480},  {512, 48000, 512},
      {512, 44100, 512},  {128, 44100, 441},    {512, 96000, 960},  {1024, 96000, 1024},
      {8192, 8000, 8192}, {32, 192000, 1920},   {32, 22050, 221},   {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(audiodev::FragmentFrames(c.latency, c.rate), c.frames)
        << c.latency << " frames at " << c.rate << " Hz";
}

TEST_F(SoundServerTest, ListsSourcesAndSinksWithTheirOwnNamesRatesAndDefaults) {
  SoundServer server("test");
  // The listing is read only after the connection has had its first answer, within 2 s.
  ASSERT_TRUE(server.AwaitFirstAnswer(2s));
  const ServerListing listing = server.Listing();
  ASSERT_TRUE(listing.ready) << listing.problem;
  const auto sine = std::find_if(listing.sources.begin(), listing.sources.end(),
                                 [](const auto& d) { return d.name == "sine"; });
  ASSERT_NE(sine, listing.sources.end());
  EXPECT_EQ(sine->description, "Sine source at 1000 Hz");
  EXPECT_EQ(sine->channels, 1);
  EXPECT_EQ(sine->rate, 48000);
  EXPECT_EQ(sine->channelNames, std::vector<std::string>{"Mono"});
  EXPECT_TRUE(sine->isDefault);
  EXPECT_TRUE(Lists(listing, "quiet.monitor"));
  ASSERT_EQ(listing.sinks.size(), 1u);
  EXPECT_EQ(listing.sinks[0].name, "quiet");
  EXPECT_TRUE(listing.sinks[0].isDefault);
}

TEST_F(SoundServerTest, ADeviceLoadedOrUnloadedIsListedWithinASecond) {
  SoundServer server("test");
  ASSERT_TRUE(server.AwaitFirstAnswer(2s));
  // On success Pactl gives back the new module's text, its index, which is passed back to
  // unload-module below.
  const auto module = pulse.Pactl("load-module module-null-sink sink_name=plugged");
  ASSERT_TRUE(module);
  // A null sink's monitor is listed as a source under the sink's name with ".monitor" appended; it
  // must appear, and later vanish, within a second of the command.
  const auto listed = SecondsUntil(server, [](const auto& l) { return Lists(l, "plugged.monitor"); });
  ASSERT_TRUE(listed);
  EXPECT_LT(*listed, 1.0);
  ASSERT_TRUE(pulse.Pactl("unload-module " + *module));
  const auto gone = SecondsUntil(server, [](const auto& l) { return !Lists(l, "plugged.monitor"); });
  ASSERT_TRUE(gone);
  EXPECT_LT(*gone, 1.0);
}

TEST_F(SoundServerTest, AServerThatEndsLeavesNoDevicesAndIsFoundAgainWhenItReturns) {
  SoundServer server("test");
  ASSERT_TRUE(server.AwaitFirstAnswer(2s));
  // With the server gone, the listing must turn not ready, hold no sources and say why; after
  // StartAgain the same SoundServer object must reconnect by itself.
  pulse.Kill();
  ASSERT_TRUE(SecondsUntil(server, [](const auto& l) { return !l.ready; }));
  const ServerListing gone = server.Listing();
  EXPECT_TRUE(gone.sources.empty());
  EXPECT_FALSE(gone.problem.empty());
  ASSERT_TRUE(pulse.StartAgain()) << pulse.problem();
  EXPECT_TRUE(SecondsUntil(server, [](const auto& l) { return l.ready && Lists(l, "sine"); }));
}

// What a record stream handed on, as its callbacks saw it.
struct Recorded {
  // The counters are atomic because the test polls them while deliveries and the end arrive
  // through the stream's callbacks.
  std::atomic<std::uint64_t> frames{0};
  std::atomic<int> ends{0};
  // Stays -1 until the ended callback reports a reason.
  std::atomic<int> why{-1};
  double first = 0;  // the first sample of channel 0
};

// The request copies the source's name, channel count, rate and positions so the stream is pinned
// to that source as listed; `channels` is how many channels deliver hands on.
audiodev::RecordRequest RequestFor(const audiodev::ServerDevice& source, int channels,
                                   Recorded& recorded) {
  audiodev::RecordRequest request;
  request.source = source.name;
  request.sourceChannels = source.channels;
  request.rate = source.rate;
  request.positions = source.positions;
  request.channels = channels;
  request.user = &recorded;
  request.deliver = [](void* user, double* samples, unsigned frames) {
    auto* r = static_cast<Recorded*>(user);
    // Only the first delivery, seen while no frames have been counted yet, sets `first`.
    if (r->frames.load() == 0) r->first = samples[0];
    r->frames.fetch_add(frames);
  };
  request.ended = [](void* user, audiodev::RecordEnd why, const char*) {
    auto* r = static_cast<Recorded*>(user);
    r->why.store(static_cast<int>(why));
    r->ends.fetch_add(1);
  };
  return request;
}

// Polls `done` every 5 ms and gives up once the deadline has passed; unlike SecondsUntil it tests
// any condition, not the listing.
template <class Done>
bool Await(Done done, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Reads the current listing, so a source the server has not yet reported is nullopt.
std::optional<audiodev::ServerDevice> Source(const SoundServer& server, const std::string& name) {
  for (const auto& d : server.Listing().sources)
    if (d.name == name) return d;
  return std::nullopt;
}

TEST_F(SoundServerTest, AStreamRecordsItsSourceAndEndsWithTheConnection) {
  SoundServer server("test");
  ASSERT_TRUE(server.AwaitFirstAnswer(2s));
  const auto monitor = Source(server, "quiet.monitor");
  ASSERT_TRUE(monitor);
  Recorded recorded;
  std::string problem;
  // OpenRecord reports failure by returning false and filling `problem`.
  ASSERT_TRUE(server.OpenRecord(RequestFor(*monitor, 2, recorded), problem)) << problem;
  EXPECT_EQ(server.AwaitRecord(2s), RecordState::kRunning);
  // More than 4800 frames is over 100 ms at the server's 48000 Hz, proof that data flows.
  ASSERT_TRUE(Await([&] { return recorded.frames.load() > 4800; }));

  pulse.Kill();
  // Losing the server must end the stream exactly once, with kConnectionLost; the state stays
  // kEnded until CloseRecord is called, and only then is it kClosed.
  ASSERT_TRUE(Await([&] { return recorded.ends.load() == 1; }));
  EXPECT_EQ(recorded.why.load(), static_cast<int>(audiodev::RecordEnd::kConnectionLost));
  EXPECT_EQ(server.Record(), RecordState::kEnded);
  server.CloseRecord();
  EXPECT_EQ(server.Record(), RecordState::kClosed);
  // A record stream that ended with the connection must not stop the connection from being made
  // again.
  ASSERT_TRUE(pulse.StartAgain()) << pulse.problem();
  EXPECT_TRUE(SecondsUntil(server, [](const auto& l) { return l.ready && Lists(l, "sine"); }));
}

}  // namespace
