#pragma once
// What tests look at beneath the worker's calls: the ring and its indices, the reset generation,
// the drop count and the mutexes a test holds to stall the analysis.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/analysis_worker.h"

namespace spectrum {

struct AnalysisWorkerInternals {
  explicit AnalysisWorkerInternals(AnalysisWorker& w)
      : ring(w.ring.get()),
        writeIndex(w.writeIndex),
        readIndex(w.readIndex),
        resetGeneration(w.resetGeneration),
        dropped(w.dropped),
        snapshotMutex(w.snapshotMutex),
        historyMutex(w.historyMutex),
        history(w.history) {}
  InputFrame* ring;
  std::atomic<std::size_t>& writeIndex;
  std::atomic<std::size_t>& readIndex;
  std::atomic<std::int32_t>& resetGeneration;
  std::atomic<std::uint64_t>& dropped;
  std::mutex& snapshotMutex;
  std::mutex& historyMutex;
  LoudnessHistory& history;  // guarded by historyMutex
};

inline AnalysisWorkerInternals WorkerInternals(AnalysisWorker& w) {
  return AnalysisWorkerInternals(w);
}

}  // namespace spectrum
