/*
 * Keeps a main-thread queue of message boxes and hands them one at a time to the installed poster,
 * or to a fallback that prints to standard error. Enqueue drops a box whose text and title match
 * the open or a waiting one and refuses boxes beyond the limit. ShowNext takes the front box,
 * records it as open, and gives the poster a closing callback that answers once and then shows the
 * next box. Replacing the poster bumps a generation counter, so a late close from the old poster
 * does not restart the queue.
 */
#include "host/message_box.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>

namespace iplug {
namespace {

struct Box {
  std::string text, title;
  BoxButtons buttons = BoxButtons::Ok;
  std::function<void(bool)> answered;
};

// Main thread only, like the boxes themselves.
MessageBoxPoster installedPoster;
std::deque<Box> waiting;
// Together with openText and openTitle, describes the box the poster holds now; Enqueue's
// duplicate check reads them.
bool open = false;
std::string openText, openTitle;
// Counts poster changes, so that a box of an earlier poster closing late changes nothing.
std::uint64_t posterGeneration = 0;

void PostToStandardError(const std::string& text, const std::string& title, BoxButtons,
                         std::function<void(bool)> closed) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // Closing at once makes ShowNext run again inside this call, so with the fallback the whole
  // queue drains before the first Enqueue returns.
  closed(false);
}

void ShowNext() {
  if (waiting.empty()) {
    open = false;
    openText.clear();
    openTitle.clear();
    return;
  }
  Box box = std::move(waiting.front());
  waiting.pop_front();
  open = true;
  openText = box.text;
  openTitle = box.title;
  const std::uint64_t generation = posterGeneration;
  // done makes a second report from the poster do nothing, so answered runs at most once and the
  // queue never advances twice.
  auto closed = [generation, answered = std::move(box.answered), done = false](bool yes) mutable {
    if (done) return;  // a poster that reports twice
    done = true;
    if (answered) answered(yes);
    if (generation == posterGeneration) ShowNext();
  };
  // A copy: the poster may replace itself from inside.
  MessageBoxPoster poster = installedPoster ? installedPoster : PostToStandardError;
  // The poster may call closed before returning, which recurses into ShowNext for the next box.
  poster(box.text, box.title, box.buttons, std::move(closed));
}

bool Enqueue(Box box) {
  auto same = [&box](const std::string& text, const std::string& title) {
    return text == box.text && title == box.title;
  };
  // Only text and title are compared: a Yes/No question worded like an open OK box is dropped too.
  if (open && same(openText, openTitle)) return false;
  for (const Box& w : waiting)
    if (same(w.text, w.title)) return false;
  // Only waiting boxes count, so with a limit of 8 up to 9 boxes exist, the open one included.
  if (static_cast<int>(waiting.size()) >= kMaxWaitingBoxes) {
    std::fprintf(stderr, "too many message boxes; not shown: %s: %s\n", box.title.c_str(),
                 box.text.c_str());
    return false;
  }
  waiting.push_back(std::move(box));
  // While a box is open, its closing callback shows this one later.
  if (!open) ShowNext();
  return true;
}

}  // namespace

void SetMessageBoxPoster(MessageBoxPoster poster) {
  installedPoster = std::move(poster);
  ++posterGeneration;
  // A box the old poster still holds may still answer through its callback, but the generation
  // check keeps it from showing a next box.
  waiting.clear();
  open = false;
  openText.clear();
  openTitle.clear();
}

bool PostMessageBox(const std::string& text, const std::string& title) {
  return Enqueue(Box{text, title, BoxButtons::Ok, {}});
}

bool AskYesNo(const std::string& text, const std::string& title,
              std::function<void(bool yes)> answered) {
  Box box{text, title, BoxButtons::YesNo, answered};
  if (Enqueue(std::move(box))) return true;
  // A dropped question is answered No at once, so the caller gets one answer either way.
  if (answered) answered(false);
  return false;
}

bool IsMessageBoxPending() { return open || !waiting.empty(); }

}  // namespace iplug
