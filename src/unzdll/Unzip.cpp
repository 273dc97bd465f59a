// The engine of the unzip library: finds one entry of an archive by name and inflates it
// straight into the caller's buffer, asking through the callback where a decision is needed.
#include "unzdll/Unzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "util/CodePage.h"
#include "platform/FileAccess.h"
#include "util/Helpers.h"
#include "zipformat/ZipFormat.h"
#include "zipformat/ZipNames.h"

namespace pk::unzip {
namespace {

using namespace zipformat;

// Streamed data is read and produced in slices that stay in the cache between inflate and CRC;
// progress goes to the caller after every few of them.
constexpr size_t kSlice = size_t{256} << 10;
constexpr size_t kProgressStep = size_t{4} << 20;
// Compressed data up to this size is read into memory whole; larger data is mapped.
constexpr uint64_t kReadWhole = uint64_t{1} << 20;

// The Zip format's CRC-32, as zlib's crc32 computes it; libdeflate's uses carry-less
// multiplication where the processor has it.
uint32_t Crc32(uint32_t crc, const void* data, size_t n) { return libdeflate_crc32(crc, data, n); }

struct Entry {
  std::string name;        // UTF-8, platform separators: the form the caller asks for
  std::string storedName;  // the name's bytes as the directory holds them
  uint16_t flags = 0, method = 0, modTime = 0;
  uint32_t crc = 0;
  uint64_t compressed = 0, uncompressed = 0;
  int64_t localHeader = 0;  // absolute file position
};

// The parsed directory of the last archive, kept while the file keeps its size and time and
// the requested entry's local header still agrees with it.
struct Directory {
  std::string path;
  uint64_t size = 0;
  int64_t time = 0;
  std::vector<Entry> entries;
  std::unordered_map<std::string, uint32_t> byName;  // folded name -> first entry
};

std::mutex gCacheLock;
std::shared_ptr<const Directory> gCache;

// Reads the directory through the same pipeline as the archive component, so both see the
// same entries.
std::shared_ptr<const Directory> ReadDirectory(const InputFile& file, const std::string& path, uint64_t size,
                                               int64_t time, std::string& error) {
  FileSource source(file);
  int64_t endPosition = -1;
  switch (FindEndRecord(source, endPosition)) {
    case EndSearch::Found:
      break;
    case EndSearch::NotFound:
      error = "no end of central directory";
      return nullptr;
    case EndSearch::ReadError:
      error = "cannot read the archive";
      return nullptr;
  }
  ArchiveEnd end;
  if (!ReadArchiveEnd(source, endPosition, end)) {
    error = "cannot read the archive";
    return nullptr;
  }
  if (end.Record.ThisDisk != 0 || end.Record.DirectoryStartDisk != 0) {
    error = "spanned archives are not supported";
    return nullptr;
  }
  DirectoryPlace place;
  if (!LocateDirectory(end, place)) {
    error = "central directory size exceeds the archive";
    return nullptr;
  }
  auto d = std::make_shared<Directory>();
  d->path = path;
  d->size = size;
  d->time = time;
  const uint64_t room = size - static_cast<uint64_t>(place.Start);
  const auto plausible = static_cast<size_t>(std::min<uint64_t>(place.Entries, room / kCentralHeaderSize));
  d->entries.reserve(plausible);
  d->byName.reserve(plausible);
  bool namesAreOem = false;
  DirectoryStream stream(source, place.Start);
  const bool complete = ReadCentralDirectory(stream, place.Entries, namesAreOem, [&](const CentralHeader& c) {
    Entry e;
    e.flags = c.Flags;
    e.method = c.CompressionMethod;
    e.modTime = c.ModTime;
    e.crc = c.Crc32;
    const EntrySizes sizes = ResolveSizes(c.CompressedSize, c.UncompressedSize, c.LocalHeaderOffset, c.ExtraField);
    e.compressed = sizes.Compressed;
    e.uncompressed = sizes.Uncompressed;
    // A Zip64 offset is 64-bit: one beyond the file is damage, and is kept out of the sum.
    e.localHeader = sizes.LocalOffset < size ? static_cast<int64_t>(sizes.LocalOffset) + place.Shift : -1;
    e.storedName = c.FileName;
    e.name = EntryName(c, namesAreOem);
    d->byName.emplace(FoldCase(e.name), static_cast<uint32_t>(d->entries.size()));
    d->entries.push_back(std::move(e));
  });
  if (!complete) {
    error = "damaged central directory";
    return nullptr;
  }
  return d;
}

std::shared_ptr<const Directory> LoadDirectory(const InputFile& f, const std::string& path, bool mayReuse,
                                               uint64_t& size, bool& reused, std::string& error) {
  int64_t time = 0;
  reused = false;
  if (!f.Stamp(size, time)) {
    error = "cannot read the archive";
    return nullptr;
  }
  if (mayReuse) {
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (gCache && gCache->path == path && gCache->size == size && gCache->time == time) {
      reused = true;
      return gCache;
    }
  }
  auto d = ReadDirectory(f, path, size, time, error);
  if (d) {
    std::lock_guard<std::mutex> lock(gCacheLock);
    gCache = d;
  }
  return d;
}

// Whether the local header at the entry's place names the same entry with the same method and,
// where the header carries them, the same CRC and compressed size. An archive replaced by
// another of the same size and time fails this, and its directory is read again.
bool LocalHeaderAgrees(const Entry& e, const InputFile& f) {
  std::string local(static_cast<size_t>(kLocalHeaderSize) + e.storedName.size(), '\0');
  if (e.localHeader < 0 || !f.ReadAt(e.localHeader, local.data(), local.size())) return false;
  LocalHeader h;
  if (!ParseLocalHeader(reinterpret_cast<const unsigned char*>(local.data()), h) || h.CompressionMethod != e.method ||
      h.FileNameLength != e.storedName.size() || local.compare(kLocalHeaderSize, std::string::npos, e.storedName) != 0)
    return false;
  if (h.Flags & kFlagDataDescriptor) return true;  // CRC and sizes follow the data
  return h.Crc32 == e.crc && (h.CompressedSize == 0xFFFFFFFFu || h.CompressedSize == e.compressed);
}

// Traditional PKWARE encryption, the reader's side.
class ZipCrypto {
 public:
  explicit ZipCrypto(std::string_view password) {
    for (unsigned char c : password) Update(c);
  }
  unsigned char Decrypt(unsigned char c) {
    const uint16_t t = static_cast<uint16_t>(keys_[2] | 2);
    // Unsigned arithmetic: the product of two 16-bit values overflows an int.
    const auto plain = static_cast<unsigned char>(c ^ static_cast<unsigned char>((uint32_t{t} * (t ^ 1u)) >> 8));
    Update(plain);
    return plain;
  }
  void Decrypt(unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = Decrypt(p[i]);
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

// The compressed bytes of an entry, taken in order: whole (read when small, else through a view
// of the file's pages where the platform gives one and the data is not encrypted), or in slices
// read and decrypted on demand. The process never holds a copy of a large stream.
class CompressedData {
 public:
  CompressedData(const InputFile& f, int64_t at, uint64_t size, ZipCrypto* crypto)
      : f_(f), at_(at), size_(size), crypto_(crypto) {}
  // The whole stream at once, or null when it cannot be had that way. A small one is simply
  // read (a mapping costs more than it saves there), a large one is mapped.
  const unsigned char* Whole() {
    if (whole_) return whole_;
    if (size_ <= kReadWhole) {
      copy_.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size_) + 1]);
      if (!copy_ || Read(copy_.get(), static_cast<size_t>(size_)) != size_) return nullptr;
      whole_ = copy_.get();
    } else if (!crypto_ && size_ <= SIZE_MAX / 2 && view_.Map(f_, at_, static_cast<size_t>(size_))) {
      whole_ = view_.data();
    }
    return whole_;
  }
  uint64_t size() const { return size_; }
  // Starts again from the first byte (a second pass over data the first one found damaged).
  void Rewind() { done_ = 0; }
  // Reads the next at most `max` bytes into `out`; 0 at the end, SIZE_MAX on a read error.
  size_t Read(unsigned char* out, size_t max) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(max, size_ - done_));
    if (n == 0) return 0;
    if (whole_) {
      std::memcpy(out, whole_ + done_, n);  // already decrypted
    } else {
      if (!f_.ReadAt(at_ + static_cast<int64_t>(done_), out, n)) return SIZE_MAX;
      if (crypto_) crypto_->Decrypt(out, n);
    }
    done_ += n;
    return n;
  }
  uint64_t left() const { return size_ - done_; }

 private:
  const InputFile& f_;
  int64_t at_;
  uint64_t size_, done_ = 0;
  ZipCrypto* crypto_;
  const unsigned char* whole_ = nullptr;
  std::unique_ptr<unsigned char[]> copy_;
  MappedRange view_;
};

class Session {
 public:
  explicit Session(unzdll::ExtractParams& p) : p_(p) {}
  int32_t Run();

 private:
  // Each returns false once the caller has asked to stop.
  bool Send(int32_t type, int32_t number = 0, std::string_view text = {}, int32_t flag = 0);
  bool Diagnostic(const std::string& text) { return Send(unzdll::kMsgDiagnostic, 0, text); }
  int32_t Skip(int32_t reason, const std::string& why);
  int32_t Extract(const Entry& e, const InputFile& f, int64_t length);
  bool Decrypt(const Entry& e, unsigned char* header12, bool& ok);
  bool TryPassword(std::string_view password, const Entry& e, const unsigned char* header12) const;
  bool Inflate(const Entry& e, CompressedData& in, std::string& why);
  bool InflateWhole(const Entry& e, const unsigned char* in, size_t inLen, bool& damaged, std::string& why);
  bool InflateStream(const Entry& e, CompressedData& in, std::string& why);
  bool CopyStored(const Entry& e, CompressedData& in, std::string& why);
  bool CheckProduced(size_t total);
  bool Progress(size_t done);

  unzdll::ExtractParams& p_;
  unzdll::CallbackMessage m_{};
  bool stopped_ = false;
  size_t reported_ = 0;
  uint32_t crc_ = 0;
  std::string password_;
};

bool Session::Send(int32_t type, int32_t number, std::string_view text, int32_t flag) {
  if (stopped_) return false;
  if (!p_.Callback) return true;
  std::memset(&m_, 0, sizeof m_);
  m_.Caller = p_.Caller;
  m_.MessageType = type;
  m_.Flag = flag;
  m_.Number = number;
  const size_t n = std::min(text.size(), sizeof m_.Text - 1);
  if (n) std::memcpy(m_.Text, text.data(), n);  // an empty view may carry no pointer at all
  if (p_.Callback(&m_) == -1) stopped_ = true;
  return !stopped_;
}

int32_t Session::Skip(int32_t reason, const std::string& why) {
  if (Diagnostic(why) && Send(unzdll::kMsgSkipped, reason)) Send(unzdll::kMsgEndBatch);
  return 0;
}

int32_t Session::Run() {
  if (p_.NameCount != 1 || !p_.Names || !p_.Names->Name || !p_.ArchivePath)
    return Skip(unzdll::kSkipBadRequest, "UnzDll: exactly one entry name and an archive path are needed");
  if (p_.ToMemory != -1 || (!p_.Buffer && p_.BufferSize != 0) || p_.BufferSize < 0)
    return Skip(unzdll::kSkipBadRequest, "UnzDll: only extraction into the caller's buffer is supported");
  const std::string path = p_.ArchivePath;
  const std::string name = p_.Names->Name;
  std::string error;
  InputFile file;
  int openError = 0;
  if (!file.Open(path, openError)) return Skip(unzdll::kSkipReadError, "UnzDll: " + path + ": cannot open the archive");
  uint64_t length = 0;
  bool reused = false;
  auto dir = LoadDirectory(file, path, true, length, reused, error);
  if (!dir) return Skip(unzdll::kSkipReadError, "UnzDll: " + path + ": " + error);
  const std::string key = FoldCase(name);
  auto it = dir->byName.find(key);
  // A kept directory that does not know the name, or whose entry the file no longer holds,
  // belongs to an archive since replaced.
  if (reused && (it == dir->byName.end() || !LocalHeaderAgrees(dir->entries[it->second], file))) {
    dir = LoadDirectory(file, path, false, length, reused, error);
    if (!dir) return Skip(unzdll::kSkipReadError, "UnzDll: " + path + ": " + error);
    it = dir->byName.find(key);
  }
  if (it == dir->byName.end()) return Skip(unzdll::kSkipNotFound, "UnzDll: " + name + ": no such entry in " + path);
  const Entry& e = dir->entries[it->second];
  if (!Send(unzdll::kMsgFileCount, 1) ||
      !Send(unzdll::kMsgTotalBytes, static_cast<int32_t>(std::min<uint64_t>(e.uncompressed, INT32_MAX))) ||
      !Send(unzdll::kMsgBeginFile, static_cast<int32_t>(std::min<uint64_t>(e.uncompressed, INT32_MAX)), e.name))
    return 0;
  const int32_t result = Extract(e, file, static_cast<int64_t>(length));
  if (!password_.empty()) std::fill(password_.begin(), password_.end(), '\0');
  return result;
}

int32_t Session::Extract(const Entry& e, const InputFile& f, int64_t length) {
  if (e.uncompressed != static_cast<uint64_t>(p_.BufferSize))
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": the directory gives " + std::to_string(e.uncompressed) +
                                          " bytes, the buffer holds " + std::to_string(p_.BufferSize));
  if (e.method != 0 && e.method != 8)
    return Skip(unzdll::kSkipUnsupported,
                "UnzDll: " + e.name + ": compression method " + std::to_string(e.method) + " is not supported");
  const bool encrypted = (e.flags & kFlagEncrypted) != 0;
  if (encrypted && (e.flags & kFlagStrongEncryption))
    return Skip(unzdll::kSkipUnsupported, "UnzDll: " + e.name + ": strong encryption is not supported");

  unsigned char local[kLocalHeaderSize];
  LocalHeader stored;
  if (e.localHeader < 0 || !f.ReadAt(e.localHeader, local, sizeof local) || !ParseLocalHeader(local, stored))
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": local header missing or damaged");
  const int64_t data = e.localHeader + kLocalHeaderSize + stored.FileNameLength + stored.ExtraFieldLength;
  if (length < 0 || data > length) return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": entry data truncated");
  // Stored data is exactly the uncompressed size, as the archive component demands too. A
  // deflate stream ends by itself: a compressed size that runs past the file is left for the
  // stream to prove wrong.
  const auto room = static_cast<uint64_t>(length - data);
  uint64_t available;
  if (e.method == 0) {
    const uint64_t needed = e.uncompressed + (encrypted ? 12 : 0);
    if (!SizeIsPossible(e.method, encrypted, {e.compressed, e.uncompressed, 0}))
      return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": stored sizes disagree");
    if (needed > room) return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": entry data truncated");
    available = needed;
  } else {
    available = std::min(e.compressed, room);
  }
  if (encrypted && available < 12)
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.name + ": encryption header truncated");

  // An encrypted entry's data begins with a 12-byte header that decides the password.
  std::unique_ptr<ZipCrypto> crypto;
  int64_t at = data;
  if (encrypted) {
    unsigned char header[12];
    if (!f.ReadAt(data, header, sizeof header))
      return Skip(unzdll::kSkipReadError, "UnzDll: " + e.name + ": read error");
    bool ok = false;
    if (!Decrypt(e, header, ok)) return 0;
    if (!ok) return Skip(unzdll::kSkipNoPassword, "UnzDll: " + e.name + ": no valid password given");
    crypto = std::make_unique<ZipCrypto>(password_);
    crypto->Decrypt(header, sizeof header);
    at += 12;
    available -= 12;
  }
  CompressedData in(f, at, available, crypto.get());
  std::string why;
  if (e.method == 0) {
    if (!CopyStored(e, in, why)) return stopped_ ? 0 : Skip(unzdll::kSkipDamaged, why);
  } else if (!Inflate(e, in, why)) {
    return stopped_ ? 0 : Skip(unzdll::kSkipDamaged, why);
  }
  if (!Progress(static_cast<size_t>(e.uncompressed))) return 0;
  if (crc_ != e.crc) {
    if (!Diagnostic("UnzDll: " + e.name + ": CRC-32 mismatch")) return 0;
    if (!Send(unzdll::kMsgCrcError, 0, e.name, 0)) return 0;
    if (p_.Callback && m_.Flag == 1) {
      Send(unzdll::kMsgEndBatch);
      return stopped_ ? 0 : 1;
    }
    return Skip(unzdll::kSkipCrcDeclined, "UnzDll: " + e.name + ": skipped after the CRC error");
  }
  if (!Send(unzdll::kMsgEndBatch)) return 0;
  return 1;
}

// Reports the bytes done since the last report once a step's worth has accumulated.
bool Session::Progress(size_t done) {
  if (done - reported_ < kProgressStep && done != static_cast<size_t>(p_.BufferSize)) return true;
  if (done == reported_) return !stopped_;
  const auto step = static_cast<int32_t>(done - reported_);
  reported_ = done;
  return Send(unzdll::kMsgProgress, step);
}

// Stored data goes straight into the caller's buffer.
bool Session::CopyStored(const Entry& e, CompressedData& in, std::string& why) {
  const auto total = static_cast<size_t>(e.uncompressed);
  for (size_t done = 0; done < total;) {
    const size_t n = in.Read(reinterpret_cast<unsigned char*>(p_.Buffer) + done, std::min(kSlice * 4, total - done));
    if (n == 0 || n == SIZE_MAX) {
      why = "UnzDll: " + e.name + ": read error";
      return false;
    }
    crc_ = Crc32(crc_, p_.Buffer + done, n);
    done += n;
    if (!Progress(done)) return false;
  }
  return true;
}

bool Session::TryPassword(std::string_view password, const Entry& e, const unsigned char* header12) const {
  ZipCrypto crypto(password);
  unsigned char last = 0;
  for (int i = 0; i < 12; ++i) last = crypto.Decrypt(header12[i]);
  // The check byte is the CRC's high byte, or the time's high byte when sizes follow the data.
  const auto check = static_cast<unsigned char>((e.flags & kFlagDataDescriptor) ? (e.modTime >> 8) : (e.crc >> 24));
  return last == check;
}

// Finds a password that opens the entry: the given one (as it is, or in code page 1251 as
// archives made on a Russian system have it), then the caller's answers. False once stopped.
bool Session::Decrypt(const Entry& e, unsigned char* header12, bool& ok) {
  ok = false;
  auto accept = [&](const std::string& candidate) {
    if (!candidate.empty() && TryPassword(candidate, e, header12)) {
      password_ = candidate;
      return true;
    }
    const std::string ansi = Utf8ToCp1251(candidate);
    if (ansi != candidate && TryPassword(ansi, e, header12)) {
      password_ = ansi;
      return true;
    }
    return false;
  };
  if (p_.Password && *p_.Password && accept(p_.Password)) return ok = true;
  int32_t attempts = 3;
  for (int round = 0; round < 4 && attempts > 0; ++round) {
    if (!Send(unzdll::kMsgPassword, attempts, e.name, 0)) return false;
    if (!p_.Callback || m_.Flag != 1) return true;
    std::string answer = unzdll::MessageText(m_);
    std::memset(m_.Text, 0, sizeof m_.Text);
    const bool good = accept(answer);
    std::fill(answer.begin(), answer.end(), '\0');
    if (good) return ok = true;
    attempts = std::min(attempts - 1, m_.Number);
  }
  return true;
}

// The one inflate of the library. A whole stream in view goes through libdeflate in one call,
// straight into the caller's buffer; zlib streams what comes in slices, and says precisely what
// is wrong with data that libdeflate found damaged.
bool Session::Inflate(const Entry& e, CompressedData& in, std::string& why) {
  if (const unsigned char* whole = in.Whole()) {
    bool damaged = false;
    const bool ok = InflateWhole(e, whole, static_cast<size_t>(in.size()), damaged, why);
    if (ok || !damaged) return ok;
    in.Rewind();
  }
  return InflateStream(e, in, why);
}

bool Session::InflateWhole(const Entry& e, const unsigned char* in, size_t inLen, bool& damaged, std::string& why) {
  damaged = false;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  if (!d) {
    why = "UnzDll: out of memory";
    return false;
  }
  const auto total = static_cast<size_t>(e.uncompressed);
  size_t used = 0, produced = 0;
  // An empty entry may come with no buffer at all; libdeflate's pointer arithmetic wants one.
  unsigned char none;
  void* out = total ? static_cast<void*>(p_.Buffer) : &none;
  const libdeflate_result rc = libdeflate_deflate_decompress_ex(d, in, inLen, out, total, &used, &produced);
  libdeflate_free_decompressor(d);
  switch (rc) {
    case LIBDEFLATE_SUCCESS:
      if (produced != total) {
        why = "UnzDll: " + e.name + ": less data than the directory gives";
        return false;
      }
      return CheckProduced(total);
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      why = "UnzDll: " + e.name + ": more data than the directory gives";
      return false;
    default:
      damaged = true;
      return false;
  }
}

// The CRC of what was produced, in steps that report progress (and may be stopped).
bool Session::CheckProduced(size_t total) {
  for (size_t done = 0; done < total;) {
    const size_t n = std::min(kProgressStep, total - done);
    crc_ = Crc32(crc_, p_.Buffer + done, n);
    done += n;
    if (!Progress(done)) return false;
  }
  return true;
}

bool Session::InflateStream(const Entry& e, CompressedData& in, std::string& why) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
    why = "UnzDll: out of memory";
    return false;
  }
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{zs};
  std::unique_ptr<unsigned char[]> slice(new (std::nothrow) unsigned char[kSlice]);
  if (!slice) {
    why = "UnzDll: out of memory";
    return false;
  }
  const auto total = static_cast<size_t>(e.uncompressed);
  size_t done = 0;
  int rc = Z_OK;
  while (true) {
    if (zs.avail_in == 0) {
      const size_t n = in.Read(slice.get(), kSlice);
      if (n == SIZE_MAX) {
        why = "UnzDll: " + e.name + ": read error";
        return false;
      }
      zs.next_in = slice.get();
      zs.avail_in = static_cast<uInt>(n);
    }
    const size_t outChunk = std::min(kSlice, total - done);
    unsigned char probe;
    zs.next_out = outChunk ? reinterpret_cast<Bytef*>(p_.Buffer + done) : &probe;
    zs.avail_out = outChunk ? static_cast<uInt>(outChunk) : 1;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (!outChunk) {
      if (zs.avail_out == 0) {
        why = "UnzDll: " + e.name + ": more data than the directory gives";
        return false;
      }
    } else {
      const size_t produced = outChunk - zs.avail_out;
      crc_ = Crc32(crc_, p_.Buffer + done, produced);
      done += produced;
      if (!Progress(done)) return false;
    }
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      why = "UnzDll: " + e.name + ": damaged data (" + (zs.msg ? zs.msg : "inflate error") + ")";
      return false;
    }
    if (in.left() == 0 && zs.avail_in == 0 && rc == Z_BUF_ERROR) {
      why = "UnzDll: " + e.name + ": compressed data truncated";
      return false;
    }
    if (rc == Z_BUF_ERROR && outChunk && zs.avail_out != 0 && zs.avail_in != 0) {
      why = "UnzDll: " + e.name + ": compressed data truncated";
      return false;
    }
  }
  if (done != total) {
    why = "UnzDll: " + e.name + ": less data than the directory gives";
    return false;
  }
  return true;
}

}  // namespace

int32_t Exec(unzdll::ExtractParams* params) noexcept {
  if (!params) return 0;
  try {
    Session session(*params);
    return session.Run();
  } catch (...) {
    return 0;
  }
}

void ForgetDirectory() noexcept {
  std::lock_guard<std::mutex> lock(gCacheLock);
  gCache.reset();
}

}  // namespace pk::unzip
