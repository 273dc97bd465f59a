// The bounded little-endian reader: byte order, and the sticky failure that lets parsing code
// read straight through and check once.
#include "util/ByteReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pk {
namespace {

const std::string kBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 15);

TEST(ByteReaderTest, ReadsLittleEndianToTheLastByte) {
  ByteReader r(kBytes);
  EXPECT_EQ(r.U8(), 0x01u);
  EXPECT_EQ(r.U16(), 0x0302u);
  EXPECT_EQ(r.U32(), 0x07060504u);
  EXPECT_EQ(r.U64(), 0x0F0E0D0C0B0A0908u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.left(), 0u);
  EXPECT_EQ(r.Bytes(0), "");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.U8(), 0u);
  EXPECT_FALSE(r.ok());
}

TEST(ByteReaderTest, BytesAreViewsOfTheData) {
  ByteReader r(kBytes);
  r.Skip(2);
  const std::string_view v = r.Bytes(3);
  EXPECT_EQ(v.data(), kBytes.data() + 2);
  EXPECT_EQ(v, "\x03\x04\x05");
  char out[2] = {};
  r.Read(out, 2);
  EXPECT_EQ(std::string(out, 2), "\x06\x07");
  EXPECT_EQ(r.pos(), 7u);
}

TEST(ByteReaderTest, FailureIsStickyAndYieldsNothing) {
  // Each way of running past the end, from a reader with three bytes left.
  struct Case {
    const char* what;
    void (*overrun)(ByteReader&);
  };
  const Case cases[] = {
      {"a number", [](ByteReader& r) { r.U32(); }},
      {"bytes", [](ByteReader& r) { r.Bytes(4); }},
      {"a copy",
       [](ByteReader& r) {
         char out[4];
         r.Read(out, 4);
       }},
      {"a skip", [](ByteReader& r) { r.Skip(4); }},
      {"a skip no size can hold", [](ByteReader& r) { r.Skip(SIZE_MAX); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ByteReader r(kBytes.data(), 3);
    c.overrun(r);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.pos(), 0u);  // nothing of the failed read was taken
    // Reads that would fit still fail.
    EXPECT_EQ(r.U8(), 0u);
    EXPECT_EQ(r.Bytes(1), "");
    char out[2] = {'k', 'k'};
    r.Read(out, 1);
    EXPECT_EQ(out[0], 'k');
    EXPECT_FALSE(r.ok());
  }
}

}  // namespace
}  // namespace pk
