#pragma once
// The operating system's audio devices as the device functions see them: a flat list of devices
// with ids, names, nominal rates, offered rate ranges, clock sources (in the global or the input
// scope) and input channel names. Each query may fail (an empty optional or false), and some may
// block while a driver answers, so callers keep them off the audio thread and out of locks.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audiodev {

using DeviceId = std::uint32_t;  // 0 is never a device
enum class Scope { Global, Input };
struct RateRange {
  double minimum = 0;
  double maximum = 0;
};

class DeviceSystem {
 public:
  virtual ~DeviceSystem() = default;
  virtual std::optional<std::vector<DeviceId>> Devices() = 0;
  virtual std::optional<std::string> Name(DeviceId device) = 0;
  virtual std::optional<double> NominalRate(DeviceId device) = 0;
  virtual std::optional<std::vector<RateRange>> AvailableRates(DeviceId device) = 0;
  virtual bool SetNominalRate(DeviceId device, double hz) = 0;
  virtual bool HasClockSources(DeviceId device, Scope scope) = 0;
  virtual std::optional<std::vector<std::uint32_t>> ClockSourceIds(DeviceId device,
                                                                   Scope scope) = 0;
  virtual std::optional<std::string> ClockSourceName(DeviceId device, Scope scope,
                                                     std::uint32_t id) = 0;
  virtual std::optional<std::uint32_t> CurrentClockSource(DeviceId device, Scope scope) = 0;
  virtual bool SetClockSource(DeviceId device, Scope scope, std::uint32_t id) = 0;
  // The name of input channel `channel` (1-based), when the device names it.
  virtual std::optional<std::string> InputChannelName(DeviceId device, int channel) = 0;
};

// The machine's devices, named as the program lists them (the audio stream library's name with
// everything up to its first ':' taken off): ALSA hardware capture devices ("<card
// name>,<device>"), ALSA's "default" (the sound server's default source) and every source of the
// sound server under its description.
DeviceSystem& SystemDevices();

// Replaces the system's devices for tests; nullptr restores the real ones. Not thread-safe: set
// it before any device call starts.
void UseDeviceSystem(DeviceSystem* system);

// The device system in force (the replacement when one is set).
DeviceSystem& CurrentDevices();

// While one of these lives, the system's devices on this thread ask the sound server for its
// sources (and ALSA for its cards) once and answer every further query from that list: a lookup by name (the device list,
// then each device's name and properties) or a poll of several properties makes one connection
// instead of one per device and property. Nested scopes share the outermost one's list. Any
// thread; it must end on the thread that made it.
class DeviceListScope {
 public:
  DeviceListScope();
  ~DeviceListScope();
  DeviceListScope(const DeviceListScope&) = delete;
  DeviceListScope& operator=(const DeviceListScope&) = delete;
};

// While one of these lives, the system's devices on this thread keep one connection to the sound
// server open and have the server tell them of every change to its sources and its default
// source: a look at the sources (a query, or a DeviceListScope's list) answers from the list it
// already has unless the server told of a change since, and connects again only when the
// connection ended (a server that stopped or restarted). For a thread that asks again and again,
// such as the device poller; nested watches share the outermost one's connection. Any thread;
// it must end on the thread that made it.
class DeviceWatch {
 public:
  DeviceWatch();
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;
};

// Connections to the sound server made on this thread for device queries so far.
std::uint64_t SoundServerConnections();

}  // namespace audiodev
