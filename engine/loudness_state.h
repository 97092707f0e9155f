#pragma once

// The libebur128 states and the loudness queries the stereo and surround meters share: momentary,
// short-term, integrated, range and per-channel true peak, each read as unmeasured until its
// window is full or while there is no state. Lives on the analysis thread.
//
// The true peak has a state of its own, which measures no loudness: the library's oversampling
// for it is most of its cost, and it needs nothing but the newest few input frames, so a stretch
// of digital silence that follows silence is not handed to it at all (the loudness state still
// sees every frame: its windows and blocks must stay where they would be).

#include <ebur128.h>

#include <cstddef>
#include <cstdint>

namespace spectrum {

class LoudnessState {
 public:
  LoudnessState() = default;
  ~LoudnessState();
  // Owns a libebur128 state: never copied, never moved.
  LoudnessState(const LoudnessState&) = delete;
  LoudnessState& operator=(const LoudnessState&) = delete;

  // Analysis thread. Drops the old state and starts an empty one for channels interleaved
  // channels at sampleRate; throws std::runtime_error "Loudness state allocation failed" and is
  // then left without a state.
  void open(unsigned channels, double sampleRate);
  // Analysis thread. Drops the states; every query then reads as unmeasured.
  void close();
  // Analysis thread. Gives input channel index its libebur128 role in the loudness; false when
  // the library refuses it (the state is kept). The true peak is measured on every channel.
  bool setChannel(unsigned index, int role);

  // Analysis thread. count interleaved frames; throws std::runtime_error "Loudness processing
  // failed" when libebur128 rejects them. Never allocates.
  void add(const float* frames, std::size_t count);

  // Analysis thread. In LUFS, minus infinity until 0.4 s (momentary) or 3 s (short-term) are
  // added.
  double momentary() const;
  double shortTerm() const;

  // Analysis thread. A record's momentary, integrated, short-term and range as the library gives
  // them: the first two once 0.4 s are added, the other two once 3 s are. Fields not reached keep
  // their values.
  template <typename Record>
  void read(Record& record) {
    read(record.momentary, record.integrated, record.shortTerm, record.range);
  }

  // Analysis thread. The linear true peak of a channel, 0 without a state or on failure.
  double truePeak(unsigned channel) const;

  // Analysis thread. How many times the library summed its momentary or short-term window.
  std::uint64_t windowSums() const { return sums; }

 private:
  void read(double& momentary, double& integrated, double& shortTerm, double& range);
  bool hasSeconds(double seconds) const;
  // The library's momentary and short-term loudness, each summed over its window once for the
  // frames added so far (the history's reads and a snapshot's that fall after the same block
  // share one sum): reading them changes nothing the library holds.
  double libraryMomentary() const;
  double libraryShortTerm() const;
  // A window's last sum and the frames added when it was taken.
  struct WindowSum {
    std::uint64_t at = ~std::uint64_t{0};
    double value = 0.0;
  };
  // `window` read through `readWindow` once for the frames added so far.
  double librarySum(int (*readWindow)(ebur128_state*, double*), WindowSum& window) const;
  // Nothing the library gives can have changed since the last read (see `quietAtRead`).
  bool still() const { return readOnce && quietAtRead && zerosSinceRead; }

  ebur128_state* state = nullptr;
  ebur128_state* peakState = nullptr;
  // Frames of exact zeros in a row handed to the true peak's state or passed over, counted in
  // whole added blocks: once the library's oversampling filter remembers nothing but zeros, more
  // zeros leave every true peak as it is.
  std::uint64_t peakZeros = 0;
  double openedRate = 48000.0;
  std::uint64_t added = 0;  // frames since open
  // The integrated loudness and the range change only where the library closes one of its
  // 100 ms blocks (each gating block and each of the range's short-term blocks ends on one), and
  // reading them walks its histograms: they are read once per block closed (and when they are
  // first due), and kept in between. `readAt` holds the blocks and the values due at the last
  // read.
  std::uint64_t blockFrames = 4800;
  std::uint64_t readAt = 0;
  bool readOnce = false;
  double keptIntegrated = 0.0;
  double keptRange = 0.0;
  // Momentary and short-term loudness sum the library's filtered signal over their windows, so
  // they change with every frame added; but once a read finds the short-term window without
  // energy (3 s that filtered to nothing: the filters' state has decayed far below anything a
  // square can hold) and nothing but exact zeros is added after it, every window stays without
  // energy, and every block the library closes is below its gate and enters neither the
  // integrated loudness nor the range. Then all four figures stay as that read gave them, and
  // a meter on a live input of digital silence reads nothing from the library.
  //
  // Zeros that come while the figures stay are not even filtered: the library's filters and
  // windows hold nothing a square can show, so zeros change nothing in it but where its blocks
  // close and where it writes in its 3 s buffer, and those repeat every 3 s. They are counted as
  // owed instead, and what is left of them beyond whole 3 s rounds goes in before the next
  // frames that are not zeros, so that the library's blocks close where they would have.
  // Owing starts once the first 3 s are in and the library's short-term blocks close on their
  // regular beat.
  static constexpr double kOwingAfterSeconds = 4.0;
  void addOwedZeros();
  std::uint64_t owedZeros = 0;
  std::uint64_t zeroRoundFrames = 144000;
  unsigned openedChannels = 0;
  bool quietAtRead = false;
  bool zerosSinceRead = false;
  double keptMomentary = 0.0;
  double keptShortTerm = 0.0;
  // The last sums of the two windows.
  mutable WindowSum momentarySum;
  mutable WindowSum shortTermSum;
  mutable std::uint64_t sums = 0;
};

}  // namespace spectrum
