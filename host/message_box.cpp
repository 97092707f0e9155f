#include "host/message_box.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace iplug {
namespace {

std::mutex posterMutex;
MessageBoxPoster installedPoster;  // guarded by posterMutex
std::atomic<bool> boxPending{false};

void PostToStandardError(const std::string& text, const std::string& title,
                         std::function<void()> closed) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  closed();
}

}  // namespace

void SetMessageBoxPoster(MessageBoxPoster poster) {
  std::lock_guard<std::mutex> lock(posterMutex);
  installedPoster = std::move(poster);
}

bool PostMessageBox(const std::string& text, const std::string& title) {
  bool expected = false;
  if (!boxPending.compare_exchange_strong(expected, true)) return false;
  MessageBoxPoster poster;
  {
    std::lock_guard<std::mutex> lock(posterMutex);
    poster = installedPoster;
  }
  auto closed = [] { boxPending.store(false); };
  if (poster) {
    poster(text, title, closed);
  } else {
    PostToStandardError(text, title, closed);
  }
  return true;
}

bool IsMessageBoxPending() { return boxPending.load(); }

}  // namespace iplug
