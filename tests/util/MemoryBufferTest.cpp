// The run's buffer: what growing, shrinking and clearing keep, small and huge.
#include "util/MemoryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pk {
namespace {

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

TEST(MemoryBufferTest, GrowingKeepsTheBytesAcrossTheHugePageThreshold) {
  // From empty to small, to just below and above 4 MiB, to several huge pages.
  const size_t sizes[] = {1, 100, (size_t{4} << 20) - 1, (size_t{4} << 20) + 1, (size_t{9} << 20) + 7};
  MemoryBuffer buffer;
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.view(), "");
  size_t written = 0;
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    buffer.SetSize(size);
    ASSERT_EQ(buffer.size(), size);
    const std::string pattern = Pattern(size);
    EXPECT_EQ(buffer.view().substr(0, written), std::string_view(pattern).substr(0, written));
    std::memcpy(buffer.data() + written, pattern.data() + written, size - written);
    written = size;
    EXPECT_EQ(buffer.view(), pattern);
  }
}

TEST(MemoryBufferTest, ShrinkingAndClearingKeepTheStorageForTheNextEntry) {
  for (const size_t size : {size_t{1000}, size_t{6} << 20}) {
    SCOPED_TRACE(size);
    MemoryBuffer buffer;
    buffer.SetSize(size);
    const char* storage = buffer.data();
    std::memcpy(buffer.data(), Pattern(size).data(), size);
    buffer.position = 17;

    buffer.SetSize(10);
    EXPECT_EQ(buffer.view(), Pattern(10));
    EXPECT_EQ(buffer.data(), storage);
    buffer.Clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.position, 0u);
    EXPECT_EQ(buffer.view(), "");
    buffer.SetSize(size);
    EXPECT_EQ(buffer.data(), storage);  // no new allocation up to the old size
  }
}

}  // namespace
}  // namespace pk
