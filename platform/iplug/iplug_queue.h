#pragma once
// A fixed ring between exactly one producer thread and one consumer thread, without locks.
// One slot always stays empty, so a queue made for n messages holds n + 1 slots; a push into a
// full queue is refused and the message dropped. Storage is allocated once, at construction.

#include <atomic>
#include <cstddef>
#include <vector>

namespace iplug {

template <typename T>
class IPlugQueue {
 public:
  explicit IPlugQueue(int capacity) : slots(static_cast<std::size_t>(capacity) + 1) {}
  IPlugQueue(const IPlugQueue&) = delete;
  IPlugQueue& operator=(const IPlugQueue&) = delete;

  // Producer thread. False when the queue is full.
  bool Push(const T& item) {
    const std::size_t write = writeIndex.load(std::memory_order_relaxed);
    const std::size_t next = (write + 1) % slots.size();
    if (next == readIndex.load(std::memory_order_acquire)) return false;
    slots[write] = item;
    writeIndex.store(next, std::memory_order_release);
    return true;
  }

  // Consumer thread. False when the queue is empty.
  bool Pop(T& item) {
    const std::size_t read = readIndex.load(std::memory_order_relaxed);
    if (read == writeIndex.load(std::memory_order_acquire)) return false;
    item = slots[read];
    readIndex.store((read + 1) % slots.size(), std::memory_order_release);
    return true;
  }

  // Either thread; a snapshot that may be stale by the time it is used.
  std::size_t ElementsAvailable() const {
    const std::size_t write = writeIndex.load(std::memory_order_acquire);
    const std::size_t read = readIndex.load(std::memory_order_acquire);
    return (write + slots.size() - read) % slots.size();
  }
  std::size_t Capacity() const { return slots.size() - 1; }

 private:
  std::vector<T> slots;
  alignas(64) std::atomic<std::size_t> writeIndex{0};
  alignas(64) std::atomic<std::size_t> readIndex{0};
};

}  // namespace iplug
