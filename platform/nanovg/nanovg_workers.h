// A few threads that draw parts of one large batch of drawing beside the calling thread, kept
// from one batch to the next so that a batch costs two wake-ups per thread and no allocation.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace nvg_cairo {

class WorkerPool {
 public:
  // Starts `helpers` threads, which sleep until Run hands them work.
  explicit WorkerPool(int helpers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads that run a job, the caller included.
  int Threads() const { return static_cast<int>(threads.size()) + 1; }

  // Calls job(k) once for each k in [0, Threads()), k = 0 on the calling thread and the rest
  // at once on the helpers, and returns when every call has. The jobs share nothing but what
  // they are given; the caller alone may call Run (the drawing thread that owns the pool).
  template <typename Job>
  void Run(Job& job) {
    RunJob([](void* j, int k) { (*static_cast<Job*>(j))(k); }, &job);
  }

 private:
  void RunJob(void (*call)(void*, int), void* job);
  void Serve(int k);

  std::vector<std::thread> threads;
  // Raised once per job (and at the end); each helper runs the job of every new value.
  std::atomic<std::uint32_t> generation{0};
  // Helpers still running the current job.
  std::atomic<int> running{0};
  std::atomic<bool> stop{false};
  void (*jobCall)(void*, int) = nullptr;
  void* jobData = nullptr;
};

}  // namespace nvg_cairo
