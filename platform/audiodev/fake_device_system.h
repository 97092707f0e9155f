#pragma once
// An in-memory device system for tests: rate ranges, clocks in either scope, unnamed clocks,
// padded names, a rate that changes some calls after it was set, and a call that blocks until
// released. Thread-safe, so a test can drive it while a poller thread queries it.

#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/audiodev/device_system.h"

namespace audiodev {

struct FakeClock {
  std::uint32_t id = 0;
  std::optional<std::string> name;  // no name: the caller makes one up
};

struct FakeDevice {
  std::string name;
  double nominalRate = 48000;
  std::vector<RateRange> rates;
  bool acceptsRateChanges = true;
  // When set, a rate change is answered true but the device keeps its old rate for this many
  // NominalRate reads before the new one shows (a device that changes asynchronously).
  int rateChangeDelayReads = 0;
  std::optional<Scope> clockScope;  // where the clock list lives; none: no clocks
  std::vector<FakeClock> clocks;
  std::uint32_t currentClock = 0;
  std::vector<std::optional<std::string>> channelNames;  // index 0 is channel 1
};

class FakeDeviceSystem : public DeviceSystem {
 public:
  DeviceId Add(FakeDevice device);
  void Remove(DeviceId device);
  // Changes a device's rate from outside, as another program or the hardware would.
  void ChangeRateExternally(DeviceId device, double hz);
  FakeDevice Device(DeviceId device);
  // While blocked, every call waits until Unblock(); counts the calls that are waiting.
  void Block();
  void Unblock();
  int WaitingCalls();
  int Calls();

  std::optional<std::vector<DeviceId>> Devices() override;
  std::optional<std::string> Name(DeviceId device) override;
  std::optional<double> NominalRate(DeviceId device) override;
  std::optional<std::vector<RateRange>> AvailableRates(DeviceId device) override;
  bool SetNominalRate(DeviceId device, double hz) override;
  bool HasClockSources(DeviceId device, Scope scope) override;
  std::optional<std::vector<std::uint32_t>> ClockSourceIds(DeviceId device, Scope scope) override;
  std::optional<std::string> ClockSourceName(DeviceId device, Scope scope,
                                             std::uint32_t id) override;
  std::optional<std::uint32_t> CurrentClockSource(DeviceId device, Scope scope) override;
  bool SetClockSource(DeviceId device, Scope scope, std::uint32_t id) override;
  std::optional<std::string> InputChannelName(DeviceId device, int channel) override;

 private:
  struct Entry {
    FakeDevice device;
    double pendingRate = 0;
    int pendingReads = 0;
  };
  std::unique_lock<std::mutex> Enter();
  Entry* Find(DeviceId device);

  std::mutex mutex;
  std::condition_variable unblocked;
  bool blocked = false;
  int waiting = 0;
  int calls = 0;
  DeviceId next = 1;
  std::map<DeviceId, Entry> devices;
};

}  // namespace audiodev
