// The peer corpus of other Zip implementations' test archives: every archive lists and extracts
// without a crash, and valid ones read as Python's zipfile reads them (peer_expected.tsv).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "archive/Zip.h"
#include "zipformat/ZipFormat.h"
#include "files/Files.h"
#include "util/Paths.h"

namespace pk {
namespace {

// std::getline yields nothing after a final tab, so that last empty field is added by hand: "a\t"
// gives {"a", ""}, while an empty line gives no fields. Callers index the columns and rely on
// this.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string field;
  while (std::getline(s, field, '\t')) out.push_back(field);
  if (!line.empty() && line.back() == '\t') out.emplace_back();
  return out;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must be present; a '%' nearer the end is copied as it stands. An escaped
    // "%2F" stays '/', as only a literal slash becomes the platform's delimiter.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '/' ? kPathDelim : text[i];
    }
  }
  return out;
}

struct Expected {
  std::string archive;
  bool valid = false;
  // The check is the CRC and size of the extracted bytes, such as "3610a686:5" for "hello", or "-"
  // where the content is not compared.
  std::vector<std::vector<std::string>> entries;  // name, size, compressed, crc, method, E, check
};

std::vector<Expected> LoadExpectations() {
  // Binary mode keeps a CR in the last field, so lines must end in LF alone.
  std::ifstream in(FsPath(test::HostPath(PK_PEER_EXPECTED)), std::ios::binary);
  std::vector<Expected> all;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto f = Split(line);
    // A line without a leading tab starts an archive; tabbed lines belong to the latest one, so
    // the archive line must come first.
    if (line[0] != '\t') {
      all.push_back({f.at(0), f.at(1) == "valid", {}});
    } else {
      // Skips the empty field before the leading tab.
      all.back().entries.emplace_back(f.begin() + 1, f.end());
    }
  }
  return all;
}

std::string Hex8(uint32_t v) {
  // Eight digits and the terminating zero.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(v));
  return buf;
}

TEST(PeerCorpusTest, ListsAndExtractsLikePythonsZipfile) {
  const std::string root = test::HostPath(PK_PEER_CORPUS);
  if (!DirExists(root)) GTEST_SKIP() << "no peer corpus at " << root;
  const auto expectations = LoadExpectations();
  // Keeps a truncated list from passing unnoticed.
  ASSERT_GT(expectations.size(), 100u);
  int validCount = 0, extracted = 0;
  for (const auto& x : expectations) {
    SCOPED_TRACE(x.archive);
    test::FakeUi ui;
    test::FakeSystem sys;
    TZip zip(ui, sys);
    const std::string path = root + kPathDelim + Unescape(x.archive);
    ASSERT_TRUE(FileExists(path));
    bool opened = true;
    try {
      zip.OpenArchive(path);
    } catch (const Exception& e) {
      opened = false;
      // An invalid archive may open or be refused; only a valid one must not throw.
      EXPECT_FALSE(x.valid) << e.what();
    }
    if (x.valid && opened) {
      ++validCount;
      // Fatal on mismatch, because both loops index the expected rows by entry number.
      ASSERT_EQ(zip.EntryCount(), static_cast<int32_t>(x.entries.size()));
      for (int32_t i = 0; i < zip.EntryCount(); ++i) {
        const TFileInfo& e = zip.Entry(i);
        const auto& want = x.entries[static_cast<size_t>(i)];
        const auto sizes =
            zipformat::ResolveSizes(e.CompressedSize, e.UncompressedSize, e.LocalHeaderOffset, e.ExtraField);
        EXPECT_EQ(e.FileName, Unescape(want[0]));
        EXPECT_EQ(std::to_string(sizes.Uncompressed), want[1]);
        EXPECT_EQ(std::to_string(sizes.Compressed), want[2]);
        EXPECT_EQ(Hex8(e.Crc32), want[3]);
        EXPECT_EQ(std::to_string(e.CompressionMethod), want[4]);
        EXPECT_EQ(e.Encrypted ? "E" : "-", want[5]);
      }
    }
    // Every entry of whatever opened goes through the library; valid ones must come out right.
    for (int32_t i = 0; i < zip.EntryCount(); ++i) {
      const std::string name = zip.Entry(i).FileName;
      // Extraction takes one name at a time, and the list is set afresh for each entry.
      zip.EntryNames = {name};
      MemoryBuffer buffer;
      bool ok = false;
      try {
        ok = zip.ExtractToMemory(buffer);
      } catch (const Exception&) {
      }
      // Validity is tested first: an invalid archive's rows need not match its entries, so
      // indexing them could overrun.
      if (x.valid && opened && x.entries[static_cast<size_t>(i)][6] != "-") {
        ASSERT_TRUE(ok) << name;
        // An empty entry gives "00000000:0".
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(buffer.size()));
        EXPECT_EQ(Hex8(static_cast<uint32_t>(crc)) + ":" + std::to_string(buffer.size()),
                  x.entries[static_cast<size_t>(i)][6]);
        ++extracted;
      }
    }
    for (const test::AskRecord& q : ui.asked) EXPECT_EQ(q.caption, kApplicationTitle) << q.text;
  }
  // Without these floors, a list with few valid archives or mostly "-" checks would pass having
  // compared little.
  EXPECT_GT(validCount, 100);
  EXPECT_GT(extracted, 100);
}

}  // namespace
}  // namespace pk
