// Shared test fixtures: a fresh temporary folder per test, small file helpers, and a tiny
// Zip writer that builds the archives the tests need in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pk::test {

// A fresh, empty folder for each test, removed afterwards. Path() ends with the separator.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& Path() const { return dir_; }
  // Writes bytes to Path() + relative (creating folders) and returns the full path.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;

 private:
  std::string dir_;
};

struct ZipEntrySpec {
  std::string name{};           // stored name bytes, as they go into the archive
  std::string data{};           // uncompressed content
  uint16_t method = 8;          // 0 stored, 8 deflated
  uint16_t versionMadeBy = 20;  // low byte version, high byte host (0 DOS, 3 Unix, 11 NTFS)
  uint16_t flags = 0;           // bit 11 = UTF-8 name; bit 0 is set by `password`
  std::string password{};       // non-empty: traditional PKWARE encryption
  std::string comment{};
  std::string extra{};
  bool corruptCrc = false;  // store a wrong CRC-32 in both headers
  // Damage on purpose: the body stored instead of the real one (after compression and
  // encryption), and sizes written into both headers instead of the real ones.
  std::string rawBody{};
  int64_t compressedSizeOverride = -1;
  int64_t uncompressedSizeOverride = -1;
  // Zip64: both headers carry 0xFFFFFFFF markers and the real sizes (and, centrally, the local
  // header's offset) in an extra field of id 1; the overrides put other values there.
  bool zip64 = false;
  std::optional<uint64_t> zip64UncompressedSize{};
  std::optional<uint64_t> zip64LocalOffset{};
};

struct ZipSpec {
  std::vector<ZipEntrySpec> entries;
  std::string comment{};
  std::string prefix{};            // bytes in front of the archive (a self-extractor stub)
  bool offsetsCountPrefix = true;  // stored offsets include the prefix
  uint16_t thisDisk = 0;           // end record's disk numbers (a spanned archive's last disk)
  uint16_t directoryStartDisk = 0;
  bool zip64End = false;  // a Zip64 end record and its locator; the classic record holds markers
};

// Raw deflate (no zlib header), as Zip entries store it.
std::string Deflate(const std::string& data);

// Builds a complete archive in memory.
std::string BuildZip(const ZipSpec& layout);

}  // namespace pk::test
