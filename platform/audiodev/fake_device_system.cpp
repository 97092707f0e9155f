/*
 * An in-memory DeviceSystem for tests: every query goes through Enter, which takes the one mutex,
 * counts the call and, after Block, parks it on a condition variable until Unblock. Devices live
 * in a map keyed by ids handed out from 1 upward, so Devices lists them in ascending order and a
 * removed id is never handed out again. Each entry carries a pending rate: a delayed
 * SetNominalRate stores it, NominalRate counts reads down until it shows, and ChangeRateExternally
 * cancels it.
 */
#include "platform/audiodev/fake_device_system.h"

#include <algorithm>

namespace audiodev {

// The call is counted before it can wait, so Calls includes parked calls. The returned lock stays
// held for the caller's whole body.
std::unique_lock<std::mutex> FakeDeviceSystem::Enter() {
  std::unique_lock lock(mutex);
  ++calls;
  ++waiting;
  // The wait releases the mutex, so Unblock and WaitingCalls can take it; the predicate also
  // absorbs spurious wakeups.
  unblocked.wait(lock, [this] { return !blocked; });
  --waiting;
  return lock;
}

// The caller must hold the mutex; the pointer is only good while it does.
FakeDeviceSystem::Entry* FakeDeviceSystem::Find(DeviceId device) {
  const auto it = devices.find(device);
  return it == devices.end() ? nullptr : &it->second;
}

DeviceId FakeDeviceSystem::Add(FakeDevice device) {
  std::lock_guard lock(mutex);
  const DeviceId id = next++;
  devices[id].device = std::move(device);
  return id;
}

void FakeDeviceSystem::Remove(DeviceId device) {
  std::lock_guard lock(mutex);
  devices.erase(device);
}

void FakeDeviceSystem::ChangeRateExternally(DeviceId device, double hz) {
  std::lock_guard lock(mutex);
  if (Entry* e = Find(device)) {
    e->device.nominalRate = hz;
    // The outside rate wins: zeroing the count drops a delayed SetNominalRate still pending, so it
    // never overwrites this value.
    e->pendingReads = 0;
  }
}

FakeDevice FakeDeviceSystem::Device(DeviceId device) {
  std::lock_guard lock(mutex);
  const Entry* e = Find(device);
  // An unknown id gives a default FakeDevice (rate 48000, empty name) rather than a failure.
  return e ? e->device : FakeDevice{};
}

void FakeDeviceSystem::Block() {
  std::lock_guard lock(mutex);
  blocked = true;
}

void FakeDeviceSystem::Unblock() {
  {
    std::lock_guard lock(mutex);
    blocked = false;
  }
  // The notify comes after the lock is released, so woken calls do not at once block on the mutex
  // again.
  unblocked.notify_all();
}

int FakeDeviceSystem::WaitingCalls() {
  std::lock_guard lock(mutex);
  return waiting;
}

int FakeDeviceSystem::Calls() {
  std::lock_guard lock(mutex);
  return calls;
}

std::optional<std::vector<DeviceId>> FakeDeviceSystem::Devices() {
  auto lock = Enter();
  std::vector<DeviceId> ids;
  for (const auto& [id, entry] : devices) ids.push_back(id);
  return ids;
}

std::optional<std::string> FakeDeviceSystem::Name(DeviceId device) {
  auto lock = Enter();
  const Entry* e = Find(device);
  if (!e) return std::nullopt;
  return e->device.name;
}

std::optional<double> FakeDeviceSystem::NominalRate(DeviceId device) {
  auto lock = Enter();
  Entry* e = Find(device);
  if (!e) return std::nullopt;
  // Example: with rateChangeDelayReads 2, setting 44100 over 48000 makes the first read count down
  // to 1 and return 48000. The second read counts down to 0, applies 44100 and returns it.
  if (e->pendingReads > 0 && --e->pendingReads == 0) e->device.nominalRate = e->pendingRate;
  return e->device.nominalRate;
}

std::optional<std::vector<RateRange>> FakeDeviceSystem::AvailableRates(DeviceId device) {
  auto lock = Enter();
  const Entry* e = Find(device);
  if (!e) return std::nullopt;
  return e->device.rates;
}

bool FakeDeviceSystem::SetNominalRate(DeviceId device, double hz) {
  auto lock = Enter();
  Entry* e = Find(device);
  if (!e || !e->device.acceptsRateChanges) return false;
  // A second set before the first shows restarts the count with the newer rate.
  if (e->device.rateChangeDelayReads > 0) {
    e->pendingRate = hz;
    e->pendingReads = e->device.rateChangeDelayReads;
  } else {
    e->device.nominalRate = hz;
  }
  return true;
}

bool FakeDeviceSystem::HasClockSources(DeviceId device, Scope scope) {
  auto lock = Enter();
  const Entry* e = Find(device);
  // A device whose clocks live in one scope has none in the other.
  return e && e->device.clockScope == scope;
}

std::optional<std::vector<std::uint32_t>> FakeDeviceSystem::ClockSourceIds(DeviceId device,
                                                                           Scope scope) {
  auto lock = Enter();
  const Entry* e = Find(device);
  if (!e || e->device.clockScope != scope) return std::nullopt;
  std::vector<std::uint32_t> ids;
  for (const FakeClock& c : e->device.clocks) ids.push_back(c.id);
  return ids;
}

std::optional<std::string> FakeDeviceSystem::ClockSourceName(DeviceId device, Scope scope,
                                                             std::uint32_t id) {
  auto lock = Enter();
  const Entry* e = Find(device);
  if (!e || e->device.clockScope != scope) return std::nullopt;
  for (const FakeClock& c : e->device.clocks)
    if (c.id == id) return c.name;
  return std::nullopt;
}

std::optional<std::uint32_t> FakeDeviceSystem::CurrentClockSource(DeviceId device, Scope scope) {
  auto lock = Enter();
  const Entry* e = Find(device);
  // With an empty clock list there is no current clock, whatever currentClock holds.
  if (!e || e->device.clockScope != scope || e->device.clocks.empty()) return std::nullopt;
  return e->device.currentClock;
}

bool FakeDeviceSystem::SetClockSource(DeviceId device, Scope scope, std::uint32_t id) {
  auto lock = Enter();
  Entry* e = Find(device);
  if (!e || e->device.clockScope != scope) return false;
  const auto& clocks = e->device.clocks;
  // An id not in the list is refused and the current clock stays.
  if (std::none_of(clocks.begin(), clocks.end(), [&](const FakeClock& c) { return c.id == id; }))
    return false;
  e->device.currentClock = id;
  return true;
}

std::optional<std::string> FakeDeviceSystem::InputChannelName(DeviceId device, int channel) {
  auto lock = Enter();
  const Entry* e = Find(device);
  // Channels are 1-based. A listed entry may itself be empty, meaning the device gives that
  // channel no name.
  if (!e || channel < 1 || channel > static_cast<int>(e->device.channelNames.size()))
    return std::nullopt;
  return e->device.channelNames[static_cast<std::size_t>(channel - 1)];
}

}  // namespace audiodev
