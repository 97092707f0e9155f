#pragma once
// The frame loop's troubles in the health log: frames that found no free surface within the wait
// and frames skipped for want of something to draw on. A persistent problem must not flood the
// log, so each kind writes at most one line a minute, with the count of events since its last
// line. Main thread.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

extern "C" void QuelmoraGraphicsLog(const char* text);

namespace kelsarn_health {

class GraphicsLog {
 public:
  using Clock = std::function<double()>;          // seconds, any steady reference
  using Sink = std::function<void(const char*)>;  // one finished line

  static constexpr double kQuietSeconds = 60;
  static constexpr std::size_t kLineBytes = 160;
  static constexpr const char* kNoBufferText =
      "the graphics driver returned no buffer within 0.5 s, drawing anyway";
  static constexpr const char* kSkippedText = "frame skipped, no drawable from the system";

  // The steady clock and the health log by default.
  GraphicsLog();
  GraphicsLog(Clock clock, Sink sink);

  void NoFreeSurface();
  void FrameSkipped();

  // Events since the kind's last line.
  int Late() const { return late.count; }
  int Skipped() const { return skipped.count; }

 private:
  struct Kind {
    int count = 0;
    std::optional<double> noted;
  };
  void Count(Kind& kind, const char* text);

  Clock clock;
  Sink sink;
  Kind late;
  Kind skipped;
};

// "graphics: <text> (<count> times)", cut to 159 bytes.
std::array<char, GraphicsLog::kLineBytes> GraphicsLine(const char* text, int count);

}  // namespace kelsarn_health
