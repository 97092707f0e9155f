/*
 * Turns one analysis snapshot, the loudness history and the display settings into a JSON text
 * frame for the remote display. The writers append to one string in a fixed key order and round
 * numbers with integer arithmetic. Values that are not finite are written as null. The spectrum is
 * reduced to log-spaced columns between 20 Hz and 20 kHz before it is written.
 */
#include "plugin/remote/remote_frame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "support/utf8_text.h"

namespace spectrum {

namespace {

// Values are clamped to plus or minus one million before scaling, which keeps llround well inside
// the range of long long.
constexpr double kNumberLimit = 1'000'000.0;

void Integer(std::string& out, std::uint64_t value) {
  char buffer[24];
  // Twenty-four bytes hold any 64-bit unsigned decimal, which is at most 20 digits.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// value · 10^decimals rounded half away from zero, written with `decimals` digits after the
// point. Integer arithmetic keeps it independent of the locale and of printf's rounding.
void Fixed(std::string& out, double value, int decimals) {
  const double scale = decimals == 1 ? 10.0 : 100.0;
  const double clamped = std::clamp(value, -kNumberLimit, kNumberLimit);
  // Example: -3.456 with 2 decimals scales to -345.6 and rounds to -346, which is written as "-",
  // then 346 / 100 = 3, then ".", then 46.
  const long long scaled = std::llround(clamped * scale);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(scaled < 0 ? -scaled : scaled);
  if (scaled < 0) out += '-';
  const std::uint64_t unit = static_cast<std::uint64_t>(scale);
  Integer(out, magnitude / unit);
  out += '.';
  const std::uint64_t fraction = magnitude % unit;
  // Without this pad, 0.05 would print as "0.5". With one decimal the fraction is already a single
  // digit.
  if (decimals == 2 && fraction < 10) out += '0';
  Integer(out, fraction);
}

void Bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void NumberList(std::string& out, const std::vector<double>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    remote::Number(out, values[i]);
  }
  out += ']';
}

void NumberList(std::string& out, const std::vector<float>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    remote::Number(out, values[i]);
  }
  out += ']';
}

// A sample rate or counter as an unsigned decimal; anything not finite or negative is 0.
std::uint64_t WholeNumber(double value) {
  // The negated comparison sends NaN, zero and negative values to 0.
  if (!(value > 0.0)) return 0;
  return static_cast<std::uint64_t>(std::llround(std::min(value, 1e15)));
}

bool HasSurround(const Snapshot& s) { return s.surround.channels > 0; }

std::size_t MeasuredChannels(const Snapshot& s) {
  return std::min(s.surround.channels, kMaxChannels);
}

std::string_view FormatText(const Snapshot& s) {
  if (!HasSurround(s)) return "STEREO";
  switch (s.surround.format) {
    case ChannelFormat::Surround51:
      return "5.1";
    case ChannelFormat::Surround71:
      return "7.1";
    case ChannelFormat::Surround714:
      return "7.1.4";
    default:
      return "STEREO";
  }
}

void Channel(std::string& out, std::string_view name, double peak, double rms, double truePeak,
             bool lfe) {
  out += "{\"n\":";
  remote::String(out, name);
  out += ",\"pk\":";
  remote::Number(out, peak);
  out += ",\"rms\":";
  remote::Number(out, rms);
  out += ",\"tp\":";
  remote::Number(out, truePeak);
  out += ",\"lfe\":";
  Bool(out, lfe);
  out += '}';
}

void PairObject(std::string& out, std::string_view a, std::string_view b, double c, bool ok) {
  out += "{\"a\":";
  remote::String(out, a);
  out += ",\"b\":";
  remote::String(out, b);
  out += ",\"c\":";
  remote::Number2(out, c);
  out += ",\"ok\":";
  Bool(out, ok);
  out += '}';
}

// Largest true peak: L and R, and with surround every measured channel. NaN never wins.
double LargestTruePeak(const Snapshot& s) {
  double largest = -std::numeric_limits<double>::infinity();
  auto consider = [&largest](double v) {
    // NaN compares false, so it never replaces the running largest. If every value is NaN, the
    // result stays minus infinity, which Number writes as null.
    if (v > largest) largest = v;
  };
  consider(s.truePeak[0]);
  consider(s.truePeak[1]);
  if (HasSurround(s))
    for (std::size_t i = 0; i < MeasuredChannels(s); ++i) consider(s.surround.truePeak[i]);
  return largest;
}

// The columns' edges, 20 · 1000^(i/columns) for i = 0..columns. The frame's count is computed
// once; the powers are most of a frame's formatting time otherwise.
const std::vector<double>& ColumnEdges(std::size_t columns) {
  static const auto compute = [](std::size_t n) {
    std::vector<double> edges(n + 1);
    for (std::size_t i = 0; i <= n; ++i)
      edges[i] = 20.0 * std::pow(1000.0, static_cast<double>(i) / static_cast<double>(n));
    return edges;
  };
  // The frame's own column count is computed once per process. Any other count is recomputed on
  // every call into a per-thread vector, so that reference is valid only until the same thread's
  // next call.
  static const std::vector<double> frameEdges = compute(kRemoteColumns);
  if (columns == kRemoteColumns) return frameEdges;
  thread_local std::vector<double> other;
  other = compute(columns);
  return other;
}

}  // namespace

namespace remote {

void Number(std::string& out, double value) {
  if (!std::isfinite(value) || value < -199.95) {
    out += "null";
    return;
  }
  Fixed(out, value, 1);
}

void Number2(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  Fixed(out, value, 2);
}

void String(std::string& out, std::string_view text) {
  out += '"';
  const auto append = [&out](std::string_view valid) {
    for (const char c : valid) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '\\' || c == '"') {
        out += '\\';
        out += c;
      } else if (byte < 0x21 && c != ' ') {
        out += ' ';
      } else {
        out += c;
      }
    }
  };
  if (kelsarn_text::IsValidUtf8(text))
    append(text);
  else
    append(kelsarn_text::SanitizeUtf8(text));
  out += '"';
}

std::vector<double> SpectrumColumns(const std::vector<float>& bins, double sampleRate,
                                    std::size_t fftSize, std::size_t columns) {
  // A column left at minus infinity is written as null. Columns keep that value when the input is
  // unusable, and so do the columns after the break below.
  std::vector<double> result(columns, -std::numeric_limits<double>::infinity());
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate) || fftSize < 2 || bins.size() < 2)
    return result;
  // delta is the width of one FFT bin in Hz; at 48000 Hz with 4096 points it is about 11.72 Hz.
  const double delta = sampleRate / static_cast<double>(fftSize);
  const std::size_t last = bins.size() - 1;
  const std::vector<double>& edge = ColumnEdges(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    const double lo = edge[i];
    const double hi = edge[i + 1];
    const double centre = std::sqrt(lo * hi);
    // The edges rise, so once a column's geometric centre reaches half the sample rate, that
    // column and every later one are skipped.
    if (centre >= sampleRate / 2.0) break;
    const double first = std::ceil(lo / delta);
    const double final = std::floor(std::min(static_cast<double>(last), hi / delta));
    // A column that contains at least one bin centre takes the loudest of those bins, floored at
    // kSilenceDb. Example: with delta at 11.72 Hz, a column of 1000..1100 Hz covers bins 86
    // through 93.
    if (first >= 0.0 && first <= static_cast<double>(last) && final >= first) {
      double largest = kSilenceDb;
      for (auto k = static_cast<std::size_t>(first); k <= static_cast<std::size_t>(final); ++k)
        largest = std::max(largest, static_cast<double>(bins[k]));
      result[i] = largest;
    } else {
      // A narrow column with no bin centre inside it interpolates between the two bins around its
      // centre. A 25 Hz centre gives x = 2.13, so about 87% of bin 2 plus 13% of bin 3.
      const double x = std::clamp(centre / delta, 0.0, static_cast<double>(last));
      const auto k = static_cast<std::size_t>(x);
      const double a = bins[k];
      const double b = bins[std::min(k + 1, last)];
      result[i] = a + (b - a) * (x - static_cast<double>(k));
    }
  }
  return result;
}

}  // namespace remote

// Stereo writes L and R with one correlation pair. Surround writes each measured channel and each
// listed pair, with the pair count capped at kMaxPairs.
void RemoteLevelFields(std::string& out, const Snapshot& s) {
  out += ",\"fmt\":";
  remote::String(out, FormatText(s));
  out += ",\"ch\":[";
  if (!HasSurround(s)) {
    Channel(out, "L", s.peak[0], s.rms[0], s.truePeak[0], false);
    out += ',';
    Channel(out, "R", s.peak[1], s.rms[1], s.truePeak[1], false);
  } else {
    for (std::size_t i = 0; i < MeasuredChannels(s); ++i) {
      if (i) out += ',';
      // The channel at index 3 is flagged as LFE in every surround format.
      Channel(out, ChannelName(s.surround.format, i), s.surround.peak[i], s.surround.rms[i],
              s.surround.truePeak[i], i == 3);
    }
  }
  out += "],\"pairs\":[";
  if (!HasSurround(s)) {
    PairObject(out, "L", "R", s.correlation, s.correlationValid);
  } else {
    const std::size_t pairs = std::min(PairCount(s.surround.format), kMaxPairs);
    for (std::size_t i = 0; i < pairs; ++i) {
      if (i) out += ',';
      const ChannelPair pair = Pair(s.surround.format, i);
      PairObject(out, ChannelName(s.surround.format, pair.a),
                 ChannelName(s.surround.format, pair.b), s.surround.pairCorrelation[i],
                 s.surround.pairValid[i]);
    }
  }
  out += "],\"vu\":[";
  remote::Number(out, s.vu[0]);
  out += ',';
  remote::Number(out, s.vu[1]);
  out += ']';
}

namespace {

// The frame's "loud" object: the loudness readings, the target and the history's traces.
void LoudnessFields(std::string& out, const Snapshot& s, const LoudnessHistory::Trace& trace,
                    float maxMomentary, float maxShortTerm, const RemoteSettings& settings) {
  out += ",\"loud\":{\"m\":";
  remote::Number(out, s.momentary);
  out += ",\"s\":";
  remote::Number(out, s.shortTerm);
  out += ",\"i\":";
  remote::Number(out, s.integrated);
  out += ",\"lra\":";
  remote::Number(out, s.range);
  out += ",\"tp\":";
  remote::Number(out, LargestTruePeak(s));
  out += ",\"maxM\":";
  remote::Number(out, maxMomentary);
  out += ",\"maxS\":";
  remote::Number(out, maxShortTerm);
  out += ",\"target\":";
  remote::Number(out, settings.target);
  out += ",\"targetName\":";
  remote::String(out, settings.targetShort);
  out += ",\"tpLimit\":";
  remote::Number(out, settings.tpLimit);
  out += ",\"hist\":{\"sec\":";
  remote::Number(out, trace.seconds);
  out += ",\"m\":";
  NumberList(out, trace.momentary);
  out += ",\"s\":";
  NumberList(out, trace.shortTerm);
  out += "}}";
}

// The frame's "spec" object: the display settings and both channels' spectrum columns.
void SpectrumFields(std::string& out, const Snapshot& s, const RemoteSettings& settings) {
  out += ",\"spec\":{\"lo\":20,\"hi\":20000,\"speed\":";
  // Speed is clamped to 0..2 before the unsigned conversion, so a negative setting cannot wrap
  // around.
  Integer(out, static_cast<std::uint64_t>(std::clamp(settings.speed, 0, 2)));
  out += ",\"tilt\":";
  remote::Number(out, settings.tilt);
  out += ",\"range\":";
  remote::Number(out, settings.range);
  out += ",\"l\":";
  NumberList(out, remote::SpectrumColumns(s.spectrum[0], s.sampleRate, s.fftSize, kRemoteColumns));
  out += ",\"r\":";
  NumberList(out, remote::SpectrumColumns(s.spectrum[1], s.sampleRate, s.fftSize, kRemoteColumns));
  out += "}";
}

}  // namespace

std::string RemoteFrameJson(const Snapshot& s, const LoudnessHistory::Trace& trace,
                            float maxMomentary, float maxShortTerm, const RemoteSettings& settings,
                            std::uint64_t sequence) {
  std::string out;
  out.reserve(kRemoteFrameReserve);
  out += "{\"v\":1,\"seq\":";
  Integer(out, sequence);
  out += ",\"name\":";
  remote::String(out, settings.name);
  out += ",\"sr\":";
  Integer(out, WholeNumber(s.sampleRate));
  out += ",\"valid\":";
  // A frame is valid only while the display is running, even when the snapshot itself is valid.
  Bool(out, s.valid && settings.running);
  out += ",\"running\":";
  Bool(out, settings.running);
  // The reason key appears only while the display is not running, so readers must treat it as
  // optional.
  if (!settings.running) {
    out += ",\"reason\":";
    remote::String(out, settings.reason);
  }
  out += ",\"dropped\":";
  Integer(out, s.dropped);
  LoudnessFields(out, s, trace, maxMomentary, maxShortTerm, settings);
  RemoteLevelFields(out, s);
  out += ",\"vuRef\":";
  remote::Number(out, settings.vuRef);
  SpectrumFields(out, s, settings);
  out += "}";
  return out;
}

}  // namespace spectrum
