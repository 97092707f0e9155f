#pragma once
// Audio device functions addressed by the device's NAME as the interface shows it and the host
// stores it (device ids change when devices come and go). Each call may block while a driver
// answers: callers keep them off the audio thread and outside locks, and mark them busy for the
// watchdog. Every failure gives the neutral result (0, empty, -1, false, "").

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audiodev/device_system.h"

namespace kelsarn_audiodev {

// Every call below looks at the device list once (one connection to the sound server, however
// many devices there are). Callers that make several calls in a row, such as the device poller,
// hold one of these around them to share a single look among them all.
using OneLook = audiodev::DeviceListScope;
// A thread that asks again and again (the device poller) holds one of these for as long as it
// asks: one connection to the sound server serves every look, and the device list is read again
// only when the server tells of a change.
using KeptWatch = audiodev::DeviceWatch;

struct ClockSources {
  std::vector<std::string> names;  // one display name per clock source
  std::vector<std::uint32_t> ids;  // parallel to names
  std::int32_t current = -1;       // index into ids of the source in use; -1 when unknown
};

// The standard rates, in the order they are offered.
inline constexpr double kStandardRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

double NominalRate(const std::string& deviceName);
std::vector<double> NominalRates(const std::string& deviceName);
bool SetNominalRate(const std::string& deviceName, double hz);
ClockSources Clocks(const std::string& deviceName);
bool SetClock(const std::string& deviceName, std::uint32_t id);
// Exactly `count` entries (none when count <= 0): the trimmed names of input channels 1..count,
// "" where the device names none or is not found.
std::vector<std::string> InputChannelNames(const std::string& deviceName, int count);
// Keeps measuring unthrottled while the window is hidden. Linux does not throttle a process in
// the background, so this only records that it was asked for, once per process (main thread).
void KeepRunningInBackground();
bool IsRunningInBackgroundKept();

// Blanks and tabs removed at both ends; other characters, other white space included, stay.
std::string Trim(const std::string& text);

}  // namespace kelsarn_audiodev

namespace kelsarn_sysaudio {
// An empty hook kept for the plug-in's start-up order: does nothing and answers false.
bool Create();
void Destroy();
}  // namespace kelsarn_sysaudio
