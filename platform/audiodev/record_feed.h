#pragma once
// How a record stream's fragments reach its delivery. The server hands over fragments of the
// source's samples, and now and then a hole: a stretch of the stream it has no samples for (it
// fell behind, or the source was suspended), whose length it knows. Joining the samples on
// either side of a hole would put a step into the waveform, which a true-peak meter reads as an
// overshoot and holds, and would lose the hole's length from the time base. So a hole is a break
// in the signal: the samples before it fade out, the hole is handed on as silence of its length,
// and the samples after it fade in, as at a stream's start.

#include <cstddef>
#include <vector>

namespace audiodev {

// The frames faded at each edge of a hole: out before it, in after it (2.7 ms at 48 kHz, far
// longer than a true-peak interpolator reaches). The fade-out needs them before they are handed
// on, so the last this many frames of the source are kept back until the next fragment comes.
inline constexpr unsigned kHoleFadeFrames = 128;
// The most frames handed on at once: a source that delivers seconds in one piece is handed on
// in pieces of this size from one buffer made when the stream opens.
inline constexpr unsigned kPieceFrames = 4096;

// Samples handed on, non-interleaved (channel after channel, `frames` each).
using DeliverSamples = void (*)(void* user, double* samples, unsigned frames);

struct RecordFeed {
  int sourceChannels = 0;  // channels of a fragment, interleaved
  int channels = 0;        // the first channels handed on
  DeliverSamples deliver = nullptr;
  void* user = nullptr;
  std::vector<double> piece;  // kPieceFrames of each channel handed on
  std::vector<float> kept;    // the source's last frames, kept back, interleaved
  unsigned keptFrames = 0;
  unsigned fadeInDone = kHoleFadeFrames;  // frames faded in since the last hole
};

// Before the stream delivers (any thread that owns the feed): sizes the buffers, keeps nothing.
void PrepareFeed(RecordFeed& feed, int sourceChannels, int channels, DeliverSamples deliver,
                 void* user);
// The stream's thread: a fragment of `frames` frames of the source, interleaved, or a hole of
// that many frames when `samples` is null. Allocates nothing and takes no lock.
void FeedFragment(RecordFeed& feed, const float* samples, std::size_t frames);

}  // namespace audiodev
