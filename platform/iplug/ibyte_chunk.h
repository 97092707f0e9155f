#pragma once
// The state chunk: a growable byte buffer of little-endian values. Readers take a position and
// answer the position after the value, or -1 when the value does not fit, so a chain of reads
// stops at the first short one. Positions are checked in 64 bits: no length read from a file
// can wrap them.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace iplug {

class IByteChunk {
 public:
  IByteChunk() = default;

  // Appends one value; answers the new size.
  int Put(std::int32_t value) { return PutBits(static_cast<std::uint32_t>(value)); }
  int Put(float value) { return PutBits(std::bit_cast<std::uint32_t>(value)); }
  int Put(double value) { return PutBits(std::bit_cast<std::uint64_t>(value)); }
  int PutBytes(const void* data, int size);
  // The same through a pointer, as callers that hold the value in a record write it.
  int Put(const std::int32_t* value) { return Put(*value); }
  int Put(const float* value) { return Put(*value); }
  int Put(const double* value) { return Put(*value); }

  // Reads one value at pos; the position after it, or -1 when it does not fit.
  int Get(std::int32_t* value, int pos) const;
  int Get(float* value, int pos) const;
  int Get(double* value, int pos) const;
  int GetBytes(void* data, int size, int pos) const;

  // True when `size` bytes are readable at pos (both may come straight from a file).
  bool Fits(std::int64_t pos, std::int64_t size) const {
    return pos >= 0 && size >= 0 && pos + size <= static_cast<std::int64_t>(bytes.size());
  }

  int Size() const { return static_cast<int>(bytes.size()); }
  const std::uint8_t* GetData() const { return bytes.data(); }
  std::string_view AsText() const {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }
  void Clear() { bytes.clear(); }

 private:
  template <typename U>
  int PutBits(U bits) {
    for (std::size_t i = 0; i < sizeof(U); ++i)
      bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return Size();
  }
  template <typename U>
  int GetBits(U* bits, int pos) const {
    if (!Fits(pos, sizeof(U))) return -1;
    U v = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(bytes[pos + i]) << (8 * i);
    *bits = v;
    return pos + static_cast<int>(sizeof(U));
  }

  std::vector<std::uint8_t> bytes;
};

}  // namespace iplug
