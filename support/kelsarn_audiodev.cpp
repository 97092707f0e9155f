/*
 * Answers device questions by name. Each public call opens a device-list scope and finds the
 * device whose cut, trimmed name equals the trimmed name asked for. It then reads or sets that
 * device's rate, clock source or channel names through the current device system. A device that is
 * not found, or a query that gives nothing, yields the neutral result. Clock sources are looked up
 * in whichever scope says it has them, global first, then input. The background flag is only
 * stored and read back.
 */
#include "support/kelsarn_audiodev.h"

#include <atomic>
#include <optional>

#include "platform/audiodev/device_system.h"
#include "support/utf8_text.h"

namespace kelsarn_audiodev {
namespace {

using audiodev::DeviceId;
using audiodev::Scope;

// Device-layer names pass through a fixed buffer; longer ones are cut like the layer cuts them.
constexpr std::size_t kNameBuffer = 512;

// At most 511 bytes: one byte of the 512-byte buffer is held back, so names compare as the layer
// would hand them over.
std::string Bounded(const std::string& text) {
  return kelsarn_text::CutUtf8(text, kNameBuffer - 1);
}

// Returns id 0 for not found. The first device whose name matches wins, so a second device with
// the same name is never reached.
DeviceId FindDevice(const std::string& name) {
  const std::string wanted = Trim(name);
  audiodev::DeviceSystem& system = audiodev::CurrentDevices();
  const auto devices = system.Devices();
  if (!devices) return 0;
  for (DeviceId device : *devices) {
    const auto deviceName = system.Name(device);
    if (!deviceName) continue;
    if (Trim(Bounded(*deviceName)) == wanted) return device;
  }
  return 0;
}

// Where the device keeps its clock list: the global scope first, else the input scope.
std::optional<Scope> ClockScope(DeviceId device) {
  audiodev::DeviceSystem& system = audiodev::CurrentDevices();
  if (system.HasClockSources(device, Scope::Global)) return Scope::Global;
  if (system.HasClockSources(device, Scope::Input)) return Scope::Input;
  return std::nullopt;
}

// Relaxed ordering is enough, because the flag guards no other data.
std::atomic<bool> backgroundKept{false};

}  // namespace

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

double NominalRate(const std::string& deviceName) {
  const OneLook look;
  const DeviceId device = FindDevice(deviceName);
  if (device == 0) return 0;
  const auto rate = audiodev::CurrentDevices().NominalRate(device);
  // A missing or non-positive rate reads as 0, the neutral answer.
  return rate && *rate > 0 ? *rate : 0;
}

std::vector<double> NominalRates(const std::string& deviceName) {
  const OneLook look;
  std::vector<double> rates;
  const DeviceId device = FindDevice(deviceName);
  if (device == 0) return rates;
  const auto ranges = audiodev::CurrentDevices().AvailableRates(device);
  if (!ranges || ranges->empty()) return rates;
  // The result keeps kStandardRates order, lists each rate at most once (the break), and offers
  // only standard rates. For example, one range of 44100 to 48000 gives 44100 and 48000 and
  // nothing else.
  for (double rate : kStandardRates) {
    for (const audiodev::RateRange& range : *ranges) {
      // A tolerance of 1 Hz on both sides absorbs devices that report 95999.5 for 96000.
      if (range.minimum - 1 <= rate && rate <= range.maximum + 1) {
        rates.push_back(rate);
        break;
      }
    }
  }
  return rates;
}

bool SetNominalRate(const std::string& deviceName, double hz) {
  const OneLook look;
  // Written as !(hz > 0) so that NaN is rejected as well, which a test of hz <= 0 would let
  // through.
  if (!(hz > 0)) return false;
  const DeviceId device = FindDevice(deviceName);
  return device != 0 && audiodev::CurrentDevices().SetNominalRate(device, hz);
}

ClockSources Clocks(const std::string& deviceName) {
  const OneLook look;
  ClockSources out;
  const DeviceId device = FindDevice(deviceName);
  if (device == 0) return out;
  const auto scope = ClockScope(device);
  if (!scope) return out;
  audiodev::DeviceSystem& system = audiodev::CurrentDevices();
  const auto ids = system.ClockSourceIds(device, *scope);
  if (!ids || ids->empty()) return out;
  for (std::uint32_t id : *ids) {
    const auto name = system.ClockSourceName(device, *scope, id);
    // A source the device gives no name is listed as "Source <id>", so names and ids always stay
    // the same length.
    out.names.push_back(name ? Bounded(*name) : "Source " + std::to_string(id));
    out.ids.push_back(id);
  }
  // current holds the index in ids, not the id. With ids {3, 7} and source 7 in use it becomes 1;
  // a source in use that is not listed leaves -1.
  if (const auto current = system.CurrentClockSource(device, *scope)) {
    for (std::size_t i = 0; i < out.ids.size(); ++i)
      if (out.ids[i] == *current) out.current = static_cast<std::int32_t>(i);
  }
  return out;
}

bool SetClock(const std::string& deviceName, std::uint32_t id) {
  const OneLook look;
  const DeviceId device = FindDevice(deviceName);
  if (device == 0) return false;
  const auto scope = ClockScope(device);
  return scope && audiodev::CurrentDevices().SetClockSource(device, *scope, id);
}

std::vector<std::string> InputChannelNames(const std::string& deviceName, int count) {
  if (count <= 0) return {};
  const OneLook look;
  // Sized before the lookup so that an unknown device still gives count empty names.
  std::vector<std::string> names(static_cast<std::size_t>(count));
  const DeviceId device = FindDevice(deviceName);
  if (device == 0) return names;
  audiodev::DeviceSystem& system = audiodev::CurrentDevices();
  // Channels are numbered from 1, so channel c fills entry c - 1.
  for (int channel = 1; channel <= count; ++channel) {
    if (const auto name = system.InputChannelName(device, channel))
      names[static_cast<std::size_t>(channel - 1)] = Trim(Bounded(*name));
  }
  return names;
}

void KeepRunningInBackground() { backgroundKept.store(true, std::memory_order_relaxed); }

bool IsRunningInBackgroundKept() { return backgroundKept.load(std::memory_order_relaxed); }

}  // namespace kelsarn_audiodev

namespace kelsarn_sysaudio {
bool Create() { return false; }
void Destroy() {}
}  // namespace kelsarn_sysaudio
