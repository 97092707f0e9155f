#include "platform/nanovg/nanovg_workers.h"

namespace nvg_cairo {

WorkerPool::WorkerPool(int helpers) {
  threads_.reserve(static_cast<std::size_t>(helpers));
  for (int k = 1; k <= helpers; ++k) threads_.emplace_back([this, k] { Serve(k); });
}

WorkerPool::~WorkerPool() {
  stop_.store(true);
  generation_.fetch_add(1);
  generation_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::RunJob(void (*call)(void*, int), void* job) {
  call_ = call, job_ = job;
  running_.store(static_cast<int>(threads_.size()));
  // The job is published with the new generation, which each helper reads before running it.
  generation_.fetch_add(1);
  generation_.notify_all();
  call(job, 0);
  for (int left = running_.load(); left != 0; left = running_.load()) running_.wait(left);
}

// Helper k: sleeps until a new generation, runs its part of the job, and says when it is done.
void WorkerPool::Serve(int k) {
  std::uint32_t seen = 0;
  for (;;) {
    generation_.wait(seen);
    seen = generation_.load();
    if (stop_.load()) return;
    call_(job_, k);
    if (running_.fetch_sub(1) == 1) running_.notify_one();
  }
}

}  // namespace nvg_cairo
