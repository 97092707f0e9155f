// The plug-in's side of the audio input: the status for the audio page, the user's choices, and
// following the device's rate. Everything here runs on the main thread; device calls made here
// go through a bounded call, so a driver that hangs is reported instead of freezing the window.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plugin/spectrum_analyzer.h"
#include "support/bounded_device_call.h"
#include "support/kelsarn_audiodev.h"
#include "support/kelsarn_health.h"

namespace spectrum_plugin {

std::int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace spectrum_plugin

namespace {

using kelsarn_audiodev::CallDeviceBounded;
using spectrum_plugin::HostAudioState;

// Channel numbers beyond any device's; keeps the logged pair and the host's arithmetic in range.
constexpr int kHighestChannel = 65535;

std::int32_t ChannelCount(std::uint32_t count) {
  return static_cast<std::int32_t>(std::min<std::uint32_t>(count, kHighestChannel));
}

// The channels measured as the log names them: a pair, or one channel measured as mono.
std::string InputsText(unsigned first, int count) {
  char text[48];
  if (count == 1)
    std::snprintf(text, sizeof text, "input %u (mono)", first);
  else
    std::snprintf(text, sizeof text, "inputs %u/%u", first, first + 1);
  return text;
}

}  // namespace

void SpectrumAnalyzer::SetHostLink(std::unique_ptr<spectrum_plugin::HostLink> link) {
  hostLink = link ? std::move(link) : spectrum_plugin::MakeNoHostLink();
}

SpectrumAnalyzer::DeviceInfo SpectrumAnalyzer::ReadDeviceInfo() const {
  if (!poller) return DeviceInfo{};
  return poller->Read();
}

SpectrumAnalyzer::AudioInputStatus SpectrumAnalyzer::ReadAudioInput(bool listInputs) {
  AudioInputStatus status;
  const std::optional<HostAudioState> state = hostLink->State();
  if (!state) return status;
  status.host = true;
  status.running = state->running;
  status.input = state->input;
  // The host lists the devices of its driver as they are now: the sound server's from what its
  // connection was last told (no wait), the audio library's by asking it here.
  if (listInputs) {
    // The host asks the device layer on this thread; the mark names a driver that hangs there.
    kelsarn_health::BusyBegin("audio device list");
    status.inputs = hostLink->InputNames();
    status.channels = ChannelCount(hostLink->InputChannels(status.input));
    kelsarn_health::BusyEnd();
    inputChannels = status.channels;
  } else {
    status.channels = inputChannels;
  }
  status.firstChannel = ChannelCount(state->firstChannel);
  status.streamRate = state->streamRate;
  status.error = state->error;
  status.measuredRate = status.running ? reportedRate : 0;

  if (!poller) return status;
  poller->Request(status.input, status.channels);
  DeviceInfo info = poller->Read();
  if (info.device == status.input) {
    status.clockNames = std::move(info.clockNames);
    status.currentClock = info.currentClock;
    status.channelNames = std::move(info.channelNames);
    status.rates = std::move(info.rates);
  }
  return status;
}

std::uint64_t SpectrumAnalyzer::InputListChanges() const { return hostLink->InputListChanges(); }

void SpectrumAnalyzer::SelectAudioInput(const std::string& device, int firstChannel) {
  if (!hostLink->State()) return;
  const int first = std::clamp(firstChannel, 1, kHighestChannel);
  // The last channel of a device, with none after it, is measured as mono.
  const std::uint32_t channels = hostLink->InputChannels(device);
  const int measured = channels == static_cast<std::uint32_t>(first) ? 1 : 2;
  kelsarn_health::Log("input chosen: %s, %s", device.c_str(),
                      InputsText(static_cast<unsigned>(first), measured).c_str());
  // Reopening runs on this thread with the host; the mark names it if a driver hangs there.
  kelsarn_health::BusyBegin("audio input change");
  hostLink->SelectAudioInput(device, static_cast<std::uint32_t>(first));
  kelsarn_health::BusyEnd();
}

void SpectrumAnalyzer::SelectClock(int index) {
  const std::optional<HostAudioState> state = hostLink->State();
  if (!state) return;
  pendingClock.reset();  // the latest choice is the one that counts
  TrySelectClock({state->input, index, 0});
}

void SpectrumAnalyzer::TrySelectClock(PendingClock choice) {
  // A device call that is not made now, or does not answer in time, must not lose the choice
  // without a word: it is logged and tried again once no device call runs any more.
  const auto wait = [this, &choice](const char* why) {
    ++choice.attempts;
    if (choice.attempts >= spectrum_plugin::kClockAttempts) {
      kelsarn_health::Log("clock source %d of %s not set: %s, given up after %d attempts",
                          choice.index + 1, choice.device.c_str(), why, choice.attempts);
      return;
    }
    kelsarn_health::Log("clock source %d of %s waits: %s; it is tried again", choice.index + 1,
                        choice.device.c_str(), why);
    pendingClock = choice;
  };
  constexpr const char* kBusy = "an earlier device call has not returned";
  constexpr const char* kLate = "the device did not answer in time";
  if (!kelsarn_audiodev::IsDeviceCallSlotFree()) return wait(kBusy);
  const std::string device = choice.device;
  const auto clocks = CallDeviceBounded("Core Audio clock query",
                                        [device] { return kelsarn_audiodev::Clocks(device); });
  if (!clocks) return wait(kLate);
  const int index = choice.index;
  if (index < 0 || static_cast<std::size_t>(index) >= clocks->ids.size()) return;
  const std::size_t chosen = static_cast<std::size_t>(index);
  if (!choice.announced)
    kelsarn_health::Log("clock source chosen: %s", clocks->names[chosen].c_str());
  choice.announced = true;
  const std::uint32_t id = clocks->ids[chosen];
  if (!kelsarn_audiodev::IsDeviceCallSlotFree()) return wait(kBusy);
  const auto changed = CallDeviceBounded(
      "Core Audio clock change", [device, id] { return kelsarn_audiodev::SetClock(device, id); });
  if (!changed) return wait(kLate);
  if (*changed) FollowChangedDevice();
}

void SpectrumAnalyzer::RetryPendingClock() {
  if (!pendingClock || !kelsarn_audiodev::IsDeviceCallSlotFree()) return;
  PendingClock choice = std::move(*pendingClock);
  pendingClock.reset();
  // The input changed meanwhile: the choice was for a device no longer in use.
  const std::optional<HostAudioState> state = hostLink->State();
  if (!state || state->input != choice.device) {
    kelsarn_health::Log("clock source %d of %s not set: the input changed", choice.index + 1,
                        choice.device.c_str());
    return;
  }
  TrySelectClock(std::move(choice));
}

void SpectrumAnalyzer::SelectRate(double hz) {
  const std::optional<HostAudioState> state = hostLink->State();
  if (!state) return;
  // The page only offers the device's own rates; anything else is not a rate.
  if (!std::isfinite(hz) || hz <= 0) return;
  kelsarn_health::Log("device rate chosen: %.0f Hz", hz);
  const std::string device = state->input;
  const bool changed = CallDeviceBounded("Core Audio rate change", [device, hz] {
                         return kelsarn_audiodev::SetNominalRate(device, hz);
                       }).value_or(false);
  if (changed) FollowChangedDevice();
}

void SpectrumAnalyzer::FollowChangedDevice() {
  // The page shows the device's new state without waiting for the next second.
  if (poller) poller->PollNow();
  FollowDeviceRate(true);
}

void SpectrumAnalyzer::FollowDeviceRate(bool force) {
  const std::optional<HostAudioState> state = hostLink->State();
  if (!state) return;

  std::optional<double> deviceRate;
  if (force) {
    const std::string device = state->input;
    deviceRate = device.empty() ? 0.0 : CallDeviceBounded("Core Audio rate query", [device] {
                                          return kelsarn_audiodev::NominalRate(device);
                                        }).value_or(0.0);
  } else if (poller) {
    const DeviceInfo info = poller->Read();
    if (info.device == state->input && info.generation != lastPollerGeneration) {
      lastPollerGeneration = info.generation;
      deviceRate = info.nominalRate;
    }
  }

  if (deviceRate) {
    if (*deviceRate > 0 &&
        std::abs(*deviceRate - state->streamRate) > spectrum_plugin::kRateTolerance) {
      if (force) {
        ReopenForDeviceRate(*state, *deviceRate);
      } else {
        const bool seenBefore = mismatchCount > 0;
        ++mismatchCount;
        const bool waited =
            !lastReopen || steadyNow() - *lastReopen > spectrum_plugin::kReopenIntervalNs;
        if (seenBefore && waited) ReopenForDeviceRate(*state, *deviceRate);
      }
    } else {
      mismatchCount = 0;
    }
  }

  // The stream may have been reopened above: log and measure what runs now.
  const std::optional<HostAudioState> now = hostLink->State();
  if (!now) return;
  WriteAudioState(*now);
  MeasureArrivalRate(*now);
}

void SpectrumAnalyzer::LogAudioState() {
  if (const std::optional<HostAudioState> state = hostLink->State()) WriteAudioState(*state);
}

void SpectrumAnalyzer::ReopenForDeviceRate(const HostAudioState& state, double deviceRate) {
  mismatchCount = 0;
  lastReopen = steadyNow();
  kelsarn_health::Log("device %s runs at %.0f Hz, the stream at %.0f Hz: reopening the stream",
                      state.input.c_str(), deviceRate, state.streamRate);
  kelsarn_health::BusyBegin("audio stream reopen");
  const bool reopened = hostLink->TryToChangeAudio();
  kelsarn_health::BusyEnd();
  const std::optional<HostAudioState> after = hostLink->State();
  const double rate = after ? after->streamRate : 0;
  if (reopened) {
    kelsarn_health::Log("stream reopened at %.0f Hz", rate);
  } else {
    kelsarn_health::Log("stream could not be reopened (%.0f Hz)", rate);
  }
}

void SpectrumAnalyzer::WriteAudioState(const HostAudioState& state) {
  // A stream the server has not answered for yet is neither: the line waits for the answer.
  if (state.starting) return;
  const std::uint32_t first = std::min<std::uint32_t>(state.firstChannel, kHighestChannel);
  // A running line says nothing of the error: a warning while the stream runs (an overrun) has
  // its own line, and would only repeat this one.
  const bool changed =
      audioLog.fresh || state.running != audioLog.running || state.input != audioLog.input ||
      (state.running && (state.streamRate != audioLog.rate || first != audioLog.firstChannel ||
                         state.inputs != audioLog.inputs)) ||
      (!state.running && state.error != audioLog.error);
  if (!changed) return;
  if (state.running) {
    kelsarn_health::Log("audio running: %s, %s, %.0f Hz", state.input.c_str(),
                        InputsText(first, state.inputs).c_str(), state.streamRate);
  } else {
    kelsarn_health::Log("audio not running: %s%s%s",
                        state.input.empty() ? "no input" : state.input.c_str(),
                        state.error.empty() ? "" : ", ", state.error.c_str());
  }
  audioLog = {state.running, state.streamRate, first, state.inputs,
              state.input,   state.error,      false};
  // Remote frames say the same from now on. A stream not running without a word from the host
  // is said to be not running, which is all that is known.
  std::lock_guard<std::mutex> lock(remoteAudioMutex);
  remoteAudio.running = state.running;
  remoteAudio.reason = state.running ? std::string() : state.error;
}

void SpectrumAnalyzer::MeasureArrivalRate(const HostAudioState& state) {
  const std::uint64_t count = sampleCounter.load(std::memory_order_relaxed);
  const double streamRate = state.running ? state.streamRate : 0;
  const std::int64_t now = steadyNow();
  if (!(streamRate > 0 && streamRate == lastStreamRate && lastTime)) {
    lastCount = count;
    lastTime = now;
    lastStreamRate = streamRate;
    lastMeasured = 0;
    reportedRate = 0;
    return;
  }
  const std::int64_t elapsedNs = now - *lastTime;
  if (elapsedNs < spectrum_plugin::kMeasureWindowNs) return;
  const double measured = static_cast<double>(count - lastCount) / (elapsedNs * 1e-9);
  lastCount = count;
  lastTime = now;
  const bool reporting = reportedRate > 0;
  if (measured >= 1000 && std::abs(measured - streamRate) >= 0.02 * streamRate) {
    const bool stable = lastMeasured > 0 && std::abs(measured - lastMeasured) < 0.01 * measured;
    if (stable) {
      reportedRate = measured;
      if (!reporting)
        kelsarn_health::Log("samples arrive at %.0f Hz, the stream runs at %.0f Hz", measured,
                            streamRate);
    } else {
      reportedRate = 0;
    }
    lastMeasured = measured;
  } else {
    if (measured >= 1000 && reporting)
      kelsarn_health::Log("samples arrive at the stream rate again");
    lastMeasured = 0;
    reportedRate = 0;
  }
}
