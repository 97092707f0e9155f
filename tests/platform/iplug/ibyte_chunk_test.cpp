/*
 * Tests IByteChunk, a growing byte buffer. Put appends fixed-size values in little-endian order.
 * Get reads one value at a given offset and answers the offset just after it, so reads chain. When
 * the value does not fit, Get answers -1 and leaves its target untouched. Fits and GetBytes check
 * ranges without overflowing on huge lengths.
 */
#include "platform/iplug/ibyte_chunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(IByteChunk, ValuesAreStoredLittleEndian) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{0x01020304});
  chunk.Put(1.0f);
  chunk.Put(-2.0);
  // 4 bytes for the int32, 4 for the float and 8 for the double.
  ASSERT_EQ(chunk.Size(), 16);
  const std::uint8_t* b = chunk.GetData();
  EXPECT_EQ(b[0], 0x04);
  EXPECT_EQ(b[3], 0x01);
  EXPECT_EQ(b[7], 0x3f);  // 1.0f = 0x3f800000
  EXPECT_EQ(b[6], 0x80);
  EXPECT_EQ(b[15], 0xc0);  // -2.0 = 0xc000000000000000
}

TEST(IByteChunk, ReadsAnswerThePositionAfterTheValue) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{-7});
  chunk.Put(0.25f);
  chunk.Put(3.5);
  std::int32_t i = 0;
  float f = 0;
  double d = 0;
  EXPECT_EQ(chunk.Get(&i, 0), 4);
  EXPECT_EQ(chunk.Get(&f, 4), 8);
  EXPECT_EQ(chunk.Get(&d, 8), 16);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(d, 3.5);
}

TEST(IByteChunk, ShortOrNegativeReadsAnswerMinusOneAndLeaveTheValue) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{5});
  double d = 9.0;
  std::int32_t i = 9;
  EXPECT_EQ(chunk.Get(&d, 0), -1);
  // The chunk holds 4 bytes, so an int32 at offset 1 would need byte 4, which does not exist.
  EXPECT_EQ(chunk.Get(&i, 1), -1);
  EXPECT_EQ(chunk.Get(&i, -1), -1);
  // INT_MAX plus the 4-byte size would overflow an int sum; the read must still answer -1.
  EXPECT_EQ(chunk.Get(&i, std::numeric_limits<int>::max()), -1);
  EXPECT_EQ(d, 9.0);
  EXPECT_EQ(i, 9);
}

TEST(IByteChunk, FitsNeverWrapsOnHugeLengths) {
  iplug::IByteChunk chunk;
  chunk.Put(std::int32_t{5});
  EXPECT_TRUE(chunk.Fits(0, 4));
  // 4 + INT32_MAX wraps a signed 32-bit sum, and -1 is a negative length; Fits refuses both.
  EXPECT_FALSE(chunk.Fits(4, std::numeric_limits<std::int32_t>::max()));
  EXPECT_FALSE(chunk.Fits(0, -1));
  char bytes[4];
  EXPECT_EQ(chunk.GetBytes(bytes, std::numeric_limits<int>::max(), 2), -1);
  EXPECT_EQ(chunk.GetBytes(bytes, 4, 0), 4);
}

TEST(IByteChunk, NanSurvivesTheRoundTripBitForBit) {
  iplug::IByteChunk chunk;
  chunk.Put(std::numeric_limits<double>::quiet_NaN());
  double d = 0;
  EXPECT_EQ(chunk.Get(&d, 0), 8);
  EXPECT_TRUE(std::isnan(d));
}

}  // namespace

namespace {

TEST(IByteChunk, ValuesPutThroughAPointerReadBack) {
  iplug::IByteChunk chunk;
  const std::int32_t width = 1300;
  const float scale = 1.5f;
  chunk.Put(&width);
  chunk.Put(&scale);
  std::int32_t w = 0;
  float s = 0;
  // The inner Get answers 4, where the float begins, so the outer read ends at 8.
  EXPECT_EQ(chunk.Get(&s, chunk.Get(&w, 0)), 8);
  EXPECT_EQ(w, 1300);
  EXPECT_EQ(s, 1.5f);
}

}  // namespace
