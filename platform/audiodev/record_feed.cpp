#include "platform/audiodev/record_feed.h"

#include <algorithm>
#include <cstring>

namespace audiodev {
namespace {

// Hands on `frames` interleaved frames scaled by `gain(k)` for frame k, with what is left of the
// fade-in after a hole applied on top, in pieces.
template <class Gain>
void Hand(RecordFeed& feed, const float* samples, std::size_t frames, Gain gain) {
  const std::size_t stride = static_cast<std::size_t>(feed.sourceChannels);
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t n = std::min<std::size_t>(frames - done, kPieceFrames);
    for (std::size_t k = 0; k < n; ++k) {
      double g = gain(done + k);
      if (feed.fadeInDone < kHoleFadeFrames) {
        g *= static_cast<double>(feed.fadeInDone) / kHoleFadeFrames;
        ++feed.fadeInDone;
      }
      const float* frame = samples + (done + k) * stride;
      for (int c = 0; c < feed.channels; ++c)
        feed.piece[static_cast<std::size_t>(c) * n + k] = g * frame[c];
    }
    feed.deliver(feed.user, feed.piece.data(), static_cast<unsigned>(n));
    done += n;
  }
}

void HandSilence(RecordFeed& feed, std::size_t frames) {
  while (frames > 0) {
    const std::size_t n = std::min<std::size_t>(frames, kPieceFrames);
    std::fill_n(feed.piece.begin(), n * static_cast<std::size_t>(feed.channels), 0.0);
    feed.deliver(feed.user, feed.piece.data(), static_cast<unsigned>(n));
    frames -= n;
  }
}

constexpr auto kWhole = [](std::size_t) { return 1.0; };

}  // namespace

void PrepareFeed(RecordFeed& feed, int sourceChannels, int channels, DeliverSamples deliver,
                 void* user) {
  feed.sourceChannels = sourceChannels;
  feed.channels = channels;
  feed.deliver = deliver;
  feed.user = user;
  feed.piece.assign(kPieceFrames * static_cast<std::size_t>(std::max(channels, 0)), 0.0);
  feed.kept.assign(kHoleFadeFrames * static_cast<std::size_t>(std::max(sourceChannels, 0)), 0.0f);
  feed.keptFrames = 0;
  feed.fadeInDone = kHoleFadeFrames;
}

void FeedFragment(RecordFeed& feed, const float* samples, std::size_t frames) {
  if (frames == 0 || feed.channels <= 0 || !feed.deliver) return;
  const std::size_t stride = static_cast<std::size_t>(feed.sourceChannels);
  if (!samples) {
    // Silence of the hole's length rather than nothing: the measurement's clock is the count of
    // samples (loudness windows, the arrival rate weighed against the stream's rate, every
    // reading's time), and a hole left out would make the stream seem slower than its rate and
    // shift every later reading. Silence is what arrived, and can only lower a reading, never
    // raise a peak.
    const unsigned n = feed.keptFrames;
    Hand(feed, feed.kept.data(), n,
         [n](std::size_t k) { return static_cast<double>(n - 1 - k) / n; });
    feed.keptFrames = 0;
    HandSilence(feed, frames);
    feed.fadeInDone = 0;
    return;
  }
  // The frames kept back go on as they came, then this fragment but for its last frames, which
  // are kept back in their turn.
  Hand(feed, feed.kept.data(), feed.keptFrames, kWhole);
  const std::size_t keep = std::min<std::size_t>(frames, kHoleFadeFrames);
  Hand(feed, samples, frames - keep, kWhole);
  std::memcpy(feed.kept.data(), samples + (frames - keep) * stride, keep * stride * sizeof(float));
  feed.keptFrames = static_cast<unsigned>(keep);
}

}  // namespace audiodev
