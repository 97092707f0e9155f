#pragma once
// Looks at the call stacks of every thread of the process while the main thread hangs, and turns
// them into the text of a hang report. Each thread is asked by a signal to walk its own stack
// from the interrupted context; the watchdog waits a bounded time for the answer, so a thread
// that blocks signals costs at most that wait and is listed without frames.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace kelsarn_health {

inline constexpr int kMaxSampledThreads = 48;
inline constexpr int kMaxSampledFrames = 64;
inline constexpr int kHangLooks = 3;

struct ThreadSample {
  bool isMain = false;
  std::int32_t frameCount = 0;  // 0..kMaxSampledFrames
  char name[48] = {};           // NUL-terminated, empty when the thread has none
  std::uint64_t frames[kMaxSampledFrames] = {};
};

struct HangLook {
  int threadCount = 0;
  ThreadSample threads[kMaxSampledThreads];
};

// Installs the handler of the sampling signal. Main thread, before any look is taken; false when
// the signal cannot be used (then looks list threads without frames).
bool InstallStackSampler();

// One look at every thread but the calling one, at most kMaxSampledThreads; waits at most
// waitPerThread for each thread's answer. Watchdog thread.
void TakeLook(HangLook& look, pid_t mainThread, std::chrono::milliseconds waitPerThread);

// One frame line: "  %2d 0x%016llx image + 0xoffset  symbol" when the address lies in a loaded
// image, else "  %2d 0x%016llx ?". Return addresses (every frame after the first) are looked up
// one byte back, so a call at the end of a function is named after that function.
std::string DescribeFrame(int index, std::uint64_t address, bool isReturnAddress);

// The report: header, the age line, then every look with its threads and symbolised frames.
std::string FormatHangReport(const std::string& header, double ageSeconds, const HangLook* looks,
                             int lookCount);

}  // namespace kelsarn_health
