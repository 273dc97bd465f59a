// Test fixtures and the tiny Zip writer.
#include "TestSupport.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "util/Helpers.h"

namespace pk::test {
namespace {

void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// Traditional PKWARE encryption, the writer's side.
class ZipCrypto {
 public:
  explicit ZipCrypto(const std::string& password) {
    for (unsigned char c : password) Update(c);
  }
  char Encrypt(char plain) {
    const uint16_t t = static_cast<uint16_t>(keys_[2] | 2);
    const auto c = static_cast<unsigned char>(plain) ^ static_cast<unsigned char>((uint32_t{t} * (t ^ 1u)) >> 8);
    Update(static_cast<unsigned char>(plain));
    return static_cast<char>(c);
  }

 private:
  static uint32_t Crc(uint32_t crc, unsigned char b) {
    return static_cast<uint32_t>(crc32(crc ^ 0xFFFFFFFFu, &b, 1)) ^ 0xFFFFFFFFu;
  }
  void Update(unsigned char c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  uint32_t keys_[3] = {305419896u, 591751049u, 878082192u};
};

}  // namespace

std::string Deflate(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void TempDirTest::SetUp() {
  static std::atomic<unsigned> counter{0};
  std::mt19937_64 rng(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const auto base = std::filesystem::temp_directory_path() /
                    ("pktest-" + std::to_string(rng() % 1000000000) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(base);
  dir_ = base.u8string().empty() ? std::string() : std::string(reinterpret_cast<const char*>(base.u8string().c_str()));
  if (dir_.back() != kPathDelim) dir_ += kPathDelim;
}

void TempDirTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(FsPath(dir_), ec);
}

std::string TempDirTest::Write(const std::string& relative, const std::string& bytes) const {
  const std::string full = dir_ + relative;
  std::filesystem::create_directories(FsPath(full).parent_path());
  std::ofstream out(FsPath(full), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return full;
}

std::string TempDirTest::Read(const std::string& relative) const {
  std::ifstream in(FsPath(dir_ + relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string BuildZip(const ZipSpec& layout) {
  std::string out = layout.prefix;
  std::string central;
  const uint32_t base = layout.offsetsCountPrefix ? 0 : static_cast<uint32_t>(layout.prefix.size());
  for (const auto& e : layout.entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string body = e.method == 8 ? Deflate(e.data) : e.data;
    uint16_t flags = e.flags;
    if (!e.password.empty()) {
      flags |= 1;
      ZipCrypto crypto(e.password);
      std::string header(12, '\0');
      for (int i = 0; i < 11; ++i) header[i] = static_cast<char>(i * 37 + 11);
      header[11] = static_cast<char>(crc >> 24);
      std::string enc;
      for (char c : header) enc.push_back(crypto.Encrypt(c));
      for (char c : body) enc.push_back(crypto.Encrypt(c));
      body = enc;
    }
    if (e.corruptCrc) crc ^= 0x5A5A5A5A;
    if (!e.rawBody.empty()) body = e.rawBody;
    const auto compressedSize = e.compressedSizeOverride >= 0 ? static_cast<uint32_t>(e.compressedSizeOverride)
                                                              : static_cast<uint32_t>(body.size());
    const auto uncompressedSize = e.uncompressedSizeOverride >= 0 ? static_cast<uint32_t>(e.uncompressedSizeOverride)
                                                                  : static_cast<uint32_t>(e.data.size());
    const auto localOffset = static_cast<uint32_t>(out.size()) - base;
    auto zip64Extra = [&](bool isCentral) {
      std::string x;
      Put16(x, 1);
      Put16(x, isCentral ? 24 : 16);
      Put64(x, e.zip64UncompressedSize.value_or(uncompressedSize));
      Put64(x, compressedSize);
      if (isCentral) Put64(x, e.zip64LocalOffset.value_or(localOffset));
      return x;
    };
    auto header = [&](std::string& h, bool isCentral) {
      const std::string extra = e.zip64 ? zip64Extra(isCentral) + e.extra : e.extra;
      const uint32_t marker = 0xFFFFFFFFu;
      Put32(h, isCentral ? 0x02014B50 : 0x04034B50);
      if (isCentral) Put16(h, e.versionMadeBy);
      Put16(h, 20);
      Put16(h, flags);
      Put16(h, e.method);
      Put16(h, 0x6000);  // 12:00
      Put16(h, 0x5821);  // 1 January 2024
      Put32(h, crc);
      Put32(h, e.zip64 ? marker : compressedSize);
      Put32(h, e.zip64 ? marker : uncompressedSize);
      Put16(h, static_cast<uint32_t>(e.name.size()));
      Put16(h, static_cast<uint32_t>(extra.size()));
      if (isCentral) {
        Put16(h, static_cast<uint32_t>(e.comment.size()));
        Put16(h, 0);
        Put16(h, 0);
        Put32(h, 0);
        Put32(h, e.zip64 ? marker : localOffset);
      }
      h += e.name;
      h += extra;
      if (isCentral) h += e.comment;
    };
    header(out, false);
    out += body;
    header(central, true);
  }
  const auto dirOffset = static_cast<uint32_t>(out.size()) - base;
  out += central;
  const auto count = static_cast<uint32_t>(layout.entries.size());
  if (layout.zip64End) {
    const auto recordOffset = static_cast<uint64_t>(out.size()) - base;
    Put32(out, 0x06064B50);
    Put64(out, 44);  // the record's size after this field
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, layout.thisDisk);
    Put32(out, layout.directoryStartDisk);
    Put64(out, count);
    Put64(out, count);
    Put64(out, central.size());
    Put64(out, dirOffset);
    Put32(out, 0x07064B50);
    Put32(out, layout.thisDisk);
    Put64(out, recordOffset);
    Put32(out, layout.thisDisk + 1);
  }
  Put32(out, 0x06054B50);
  Put16(out, layout.thisDisk);
  Put16(out, layout.directoryStartDisk);
  Put16(out, layout.zip64End ? 0xFFFF : count);
  Put16(out, layout.zip64End ? 0xFFFF : count);
  Put32(out, layout.zip64End ? 0xFFFFFFFFu : static_cast<uint32_t>(central.size()));
  Put32(out, layout.zip64End ? 0xFFFFFFFFu : dirOffset);
  Put16(out, static_cast<uint32_t>(layout.comment.size()));
  out += layout.comment;
  return out;
}

}  // namespace pk::test
