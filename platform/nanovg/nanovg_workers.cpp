#include "platform/nanovg/nanovg_workers.h"

namespace nvg_cairo {

WorkerPool::WorkerPool(int helpers) {
  threads.reserve(static_cast<std::size_t>(helpers));
  for (int k = 1; k <= helpers; ++k) threads.emplace_back([this, k] { Serve(k); });
}

WorkerPool::~WorkerPool() {
  stop.store(true);
  generation.fetch_add(1);
  generation.notify_all();
  for (std::thread& t : threads) t.join();
}

void WorkerPool::RunJob(void (*call)(void*, int), void* job) {
  jobCall = call, jobData = job;
  running.store(static_cast<int>(threads.size()));
  // The job is published with the new generation, which each helper reads before running it.
  generation.fetch_add(1);
  generation.notify_all();
  call(job, 0);
  for (int left = running.load(); left != 0; left = running.load()) running.wait(left);
}

// Helper k: sleeps until a new generation, runs its part of the job, and says when it is done.
void WorkerPool::Serve(int k) {
  std::uint32_t seen = 0;
  for (;;) {
    generation.wait(seen);
    seen = generation.load();
    if (stop.load()) return;
    jobCall(jobData, k);
    if (running.fetch_sub(1) == 1) running.notify_one();
  }
}

}  // namespace nvg_cairo
