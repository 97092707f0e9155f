/*
 * Drives the device poller. The thread copies the device name and channel count under the mutex
 * and queries without the lock. It stores the result under the next generation number, then sleeps
 * up to kPollInterval or until Request, PollNow or Finish wakes it. Read only copies the result,
 * and Finish and the thread meet through stop and finished.
 */
#include "plugin/device_poller.h"

#include <thread>
#include <utility>

#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_health.h"

namespace spectrum_plugin {

DeviceInfo QueryDevice(const std::string& device, int channelCount) {
  DeviceInfo info;
  info.device = device;
  if (device.empty()) return info;
  // An exception between BusyBegin and BusyEnd skips BusyEnd, so Run's catch calls it.
  kelsarn_health::BusyBegin("Core Audio device query");
  const kelsarn_audiodev::OneLook look;  // one look at the device list per poll
  info.nominalRate = kelsarn_audiodev::NominalRate(device);
  kelsarn_audiodev::ClockSources clocks = kelsarn_audiodev::Clocks(device);
  info.clockNames = std::move(clocks.names);
  info.clockIds = std::move(clocks.ids);
  info.currentClock = clocks.current;
  info.channelNames = kelsarn_audiodev::InputChannelNames(device, channelCount);
  info.rates = kelsarn_audiodev::NominalRates(device);
  kelsarn_health::BusyEnd();
  return info;
}

void DevicePoller::Run(std::shared_ptr<DevicePoller> poller) {
  // A poll that finds nothing changed costs no new connection to the sound server.
  const kelsarn_audiodev::KeptWatch watch;
  std::unique_lock<std::mutex> lock(poller->mutex);
  while (!poller->stop) {
    const std::string device = poller->deviceName;
    const int channels = poller->channelCount;
    lock.unlock();
    DeviceInfo info;
    try {
      info = QueryDevice(device, channels);
    } catch (...) {
      // Out of memory while copying names: keep polling with an empty record.
      kelsarn_health::BusyEnd();
      info = DeviceInfo{};
      info.device = device;
    }
    lock.lock();
    // Counting from the stored result makes generations rise by one even after a failed query,
    // e.g. 4 after 3; FollowDeviceRate takes a new generation as a fresh reading.
    info.generation = poller->result.generation + 1;
    poller->result = std::move(info);
    poller->wake.wait_for(lock, kPollInterval,
                          [&] { return poller->stop || poller->requested; });
    // A request made while the query ran satisfies the predicate at once, giving one early query;
    // clearing it here keeps it from repeating.
    poller->requested = false;
  }
  poller->finished = true;
  lock.unlock();
  poller->wake.notify_all();
}

bool DevicePoller::Start(const std::shared_ptr<DevicePoller>& poller) {
  try {
    std::thread(&DevicePoller::Run, poller).detach();
    return true;
  } catch (...) {
    std::lock_guard<std::mutex> lock(poller->mutex);
    poller->finished = true;
    return false;
  }
}

bool DevicePoller::Request(const std::string& device, int channels) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // An unchanged device and count wakes nothing, so calling this on every refresh does not cut
    // the wait short.
    if (device == deviceName && channels == channelCount) return false;
    deviceName = device;
    channelCount = channels;
    requested = true;
  }
  wake.notify_all();
  return true;
}

void DevicePoller::PollNow() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    requested = true;
  }
  wake.notify_all();
}

DeviceInfo DevicePoller::Read() {
  std::lock_guard<std::mutex> lock(mutex);
  return result;
}

bool DevicePoller::Finish(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex);
  stop = true;
  wake.notify_all();
  return wake.wait_for(lock, limit, [this] { return finished; });
}

}  // namespace spectrum_plugin
