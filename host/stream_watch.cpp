#include "host/stream_watch.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace iplug {

std::string LossReason(StreamLoss loss, std::int64_t silenceLimitNs) {
  switch (loss) {
    case StreamLoss::kNone:
      return "";
    case StreamLoss::kEnded:
      return "the stream was lost";
    case StreamLoss::kTooFast:
      return "samples arrived far faster than the stream's rate";
    case StreamLoss::kSilent:
      // Whole seconds down: the stream was silent at least that long, whatever the few
      // milliseconds of its own rhythm added to the limit.
      return "no samples for " +
             std::to_string(std::max<std::int64_t>(silenceLimitNs, 0) / 1'000'000'000) + " s";
    case StreamLoss::kStopped:
      return "the stream was stopped by the sound server";
    case StreamLoss::kInputGone:
      return "the input is no longer listed";
  }
  return "";
}

std::int64_t SilenceLimitNs(std::int64_t longestWaitNs) {
  if (longestWaitNs < 0) return 2 * kSilentLimitNs;
  // A rhythm longer than this is no source's latency but a stream that hung before.
  return kSilentLimitNs + std::min(longestWaitNs, 2 * kSilentLimitNs);
}

bool IsStreamLost(int type, const std::string& text) {
  if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) return true;
  // The sound server's words for a connection that ended or a stream it killed, and the
  // system's for a device that went away, failed (an ALSA device whose sound server ended reads
  // and prepares with input/output errors, after which the library calls back without pause),
  // was suspended or is left in a state it cannot be read in. An overrun, or a read cut short by
  // one, passes.
  for (const char* gone :
       {"Connection terminated", "Entity killed", "No such device", "Input/output error",
        "Streams pipe error", "File descriptor in bad state"}) {
    if (text.find(gone) != std::string::npos) return true;
  }
  return false;
}

void RateGuard::Restart(double streamRate, std::int64_t nowNs) {
  rate = streamRate > 0 ? streamRate : 0;
  // A source may hand over a burst at once at the start, too (one that renders ahead of time).
  credit = rate * kBurstSeconds;
  lastNs = nowNs;
}

bool RateGuard::Admit(unsigned frames, std::int64_t nowNs) {
  if (rate <= 0) return true;
  const double elapsed = std::max<std::int64_t>(nowNs - lastNs, 0) * 1e-9;
  lastNs = nowNs;
  credit = std::min(credit + elapsed * rate * kClockTolerance, rate * kBurstSeconds);
  credit -= frames;
  return credit >= 0;
}

void ErrorSlot::Put(const std::string& text) {
  int expected = kEmpty;
  if (!state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire)) return;
  // The longest prefix that fits and ends on a character boundary.
  std::size_t length = std::min(text.size(), sizeof(errorText) - 1);
  while (length > 0 && length < text.size() && (text[length] & 0xC0) == 0x80) --length;
  std::memcpy(errorText, text.data(), length);
  errorText[length] = '\0';
  state.store(kFull, std::memory_order_release);
}

std::optional<std::string> ErrorSlot::Take() {
  if (state.load(std::memory_order_acquire) != kFull) return std::nullopt;
  std::string text(errorText);
  state.store(kEmpty, std::memory_order_release);
  return text;
}

void StreamWatch::Restart(double streamRate, std::int64_t nowNs) {
  lost.store(static_cast<int>(StreamLoss::kNone), std::memory_order_release);
  buffers.store(0, std::memory_order_relaxed);
  lastSampleNs.store(nowNs, std::memory_order_relaxed);
  restartRate.store(streamRate, std::memory_order_relaxed);
  restartNs.store(nowNs, std::memory_order_relaxed);
  restart.store(true, std::memory_order_release);
}

bool StreamWatch::Admit(unsigned frames, std::int64_t nowNs) {
  if (restart.exchange(false, std::memory_order_acq_rel))
    guard.Restart(restartRate.load(std::memory_order_relaxed),
                  restartNs.load(std::memory_order_relaxed));
  return guard.Admit(frames, nowNs);
}

void StreamWatch::Started(std::int64_t nowNs) {
  lastBuffers = 0;
  lastProgressNs = nowNs;
  longestWaitNs = -1;
}

void StreamWatch::TakeDeliveries(std::int64_t nowNs) {
  const std::uint64_t seen = buffers.load(std::memory_order_relaxed);
  if (seen == lastBuffers) return;
  longestWaitNs = lastBuffers != 0 ? std::max(longestWaitNs, nowNs - lastProgressNs) : 0;
  lastBuffers = seen;
  lastProgressNs = nowNs;
}

void StreamWatch::MarkLost(StreamLoss loss) {
  int expected = static_cast<int>(StreamLoss::kNone);
  lost.compare_exchange_strong(expected, static_cast<int>(loss), std::memory_order_acq_rel);
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace iplug
