/*
 * Rate-limits the frame loop's graphics complaints. Each event raises its kind's count. A line
 * carrying that count goes to the sink only when the kind has never written one, or when at least
 * kQuietSeconds have passed since its last line; writing resets the count.
 */
#include "support/graphics_log.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "support/kelsarn_health.h"

extern "C" void QuelmoraGraphicsLog(const char* text) {
  kelsarn_health::Log("%s", text ? text : "");
}

namespace kelsarn_health {
namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::array<char, GraphicsLog::kLineBytes> GraphicsLine(const char* text, int count) {
  std::array<char, GraphicsLog::kLineBytes> line{};
  std::snprintf(line.data(), line.size(), "graphics: %s (%d times)", text, count);
  return line;
}

GraphicsLog::GraphicsLog() : GraphicsLog(SteadySeconds, QuelmoraGraphicsLog) {}

GraphicsLog::GraphicsLog(Clock clock, Sink sink)
    : clock(clock ? std::move(clock) : Clock(SteadySeconds)),
      sink(sink ? std::move(sink) : Sink(QuelmoraGraphicsLog)) {}

void GraphicsLog::NoFreeSurface() { Count(late, kNoBufferText); }

void GraphicsLog::FrameSkipped() { Count(skipped, kSkippedText); }

void GraphicsLog::Count(Kind& kind, const char* text) {
  ++kind.count;
  const double now = clock();
  // Events at 0 s, 10 s and 70 s write lines at 0 s (count 1) and at 70 s (count 2). The 10 s
  // event only raises the count, because 10 - 0 < 60.
  if (kind.noted && now - *kind.noted < kQuietSeconds) return;
  sink(GraphicsLine(text, kind.count).data());
  kind.count = 0;
  kind.noted = now;
}

}  // namespace kelsarn_health
