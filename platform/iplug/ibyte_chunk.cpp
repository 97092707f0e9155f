/*
 * Appends and reads the chunk's raw bytes and typed values. Each typed read goes through GetBits,
 * which leaves the output untouched and answers -1 when the value does not fit.
 */
#include "platform/iplug/ibyte_chunk.h"

namespace iplug {

int IByteChunk::PutBytes(const void* data, int size) {
  // A size of zero or less appends nothing but still answers the current size.
  if (size > 0) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  return Size();
}

int IByteChunk::Get(std::int32_t* value, int pos) const {
  std::uint32_t bits = 0;
  const int next = GetBits(&bits, pos);
  if (next >= 0) *value = static_cast<std::int32_t>(bits);
  return next;
}

int IByteChunk::Get(float* value, int pos) const {
  std::uint32_t bits = 0;
  const int next = GetBits(&bits, pos);
  if (next >= 0) *value = std::bit_cast<float>(bits);
  return next;
}

int IByteChunk::Get(double* value, int pos) const {
  std::uint64_t bits = 0;
  const int next = GetBits(&bits, pos);
  if (next >= 0) *value = std::bit_cast<double>(bits);
  return next;
}

int IByteChunk::GetBytes(void* data, int size, int pos) const {
  if (!Fits(pos, size)) return -1;
  // A zero-byte read at pos == Size() passes Fits and answers pos.
  if (size > 0) std::memcpy(data, bytes.data() + pos, static_cast<std::size_t>(size));
  return pos + size;
}

}  // namespace iplug
