// The engine of the unzip library: finds one entry of an archive by name and inflates it
// straight into the caller's buffer, asking through the callback where a decision is needed.
#include "unzdll/Unzip.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "util/CodePage.h"
#include "platform/FileAccess.h"
#include "unzdll/EntryData.h"
#include "unzdll/KeptDirectory.h"
#include "util/Helpers.h"
#include "zipformat/ZipFormat.h"

namespace pk::unzdll::engine {
namespace {

using namespace zipformat;

// Streamed data is read and produced in slices that stay in the cache between inflate and CRC;
// progress goes to the caller after every few of them.
constexpr size_t kSlice = size_t{256} << 10;
constexpr size_t kProgressStep = size_t{4} << 20;

// The Zip format's CRC-32, as zlib's crc32 computes it; libdeflate's uses carry-less
// multiplication where the processor has it.
uint32_t Crc32(uint32_t crc, const void* data, size_t n) { return libdeflate_crc32(crc, data, n); }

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
  auto it = dir->ByName.find(key);
  // A kept directory that does not know the name, or whose entry the file no longer holds,
  // belongs to an archive since replaced.
  if (reused && (it == dir->ByName.end() || !LocalHeaderAgrees(dir->Entries[it->second], file))) {
    dir = LoadDirectory(file, path, false, length, reused, error);
    if (!dir) return Skip(unzdll::kSkipReadError, "UnzDll: " + path + ": " + error);
    it = dir->ByName.find(key);
  }
  if (it == dir->ByName.end()) return Skip(unzdll::kSkipNotFound, "UnzDll: " + name + ": no such entry in " + path);
  const Entry& e = dir->Entries[it->second];
  if (!Send(unzdll::kMsgFileCount, 1) ||
      !Send(unzdll::kMsgTotalBytes, static_cast<int32_t>(std::min<uint64_t>(e.Uncompressed, INT32_MAX))) ||
      !Send(unzdll::kMsgBeginFile, static_cast<int32_t>(std::min<uint64_t>(e.Uncompressed, INT32_MAX)), e.Name))
    return 0;
  const int32_t result = Extract(e, file, static_cast<int64_t>(length));
  if (!password_.empty()) std::fill(password_.begin(), password_.end(), '\0');
  return result;
}

int32_t Session::Extract(const Entry& e, const InputFile& f, int64_t length) {
  if (e.Uncompressed != static_cast<uint64_t>(p_.BufferSize))
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": the directory gives " + std::to_string(e.Uncompressed) +
                                          " bytes, the buffer holds " + std::to_string(p_.BufferSize));
  if (e.Method != 0 && e.Method != 8)
    return Skip(unzdll::kSkipUnsupported,
                "UnzDll: " + e.Name + ": compression method " + std::to_string(e.Method) + " is not supported");
  const bool encrypted = (e.Flags & kFlagEncrypted) != 0;
  if (encrypted && (e.Flags & kFlagStrongEncryption))
    return Skip(unzdll::kSkipUnsupported, "UnzDll: " + e.Name + ": strong encryption is not supported");

  unsigned char local[kLocalHeaderSize];
  LocalHeader stored;
  if (e.LocalHeader < 0 || !f.ReadAt(e.LocalHeader, local, sizeof local) || !ParseLocalHeader(local, stored))
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": local header missing or damaged");
  const int64_t data = e.LocalHeader + kLocalHeaderSize + stored.FileNameLength + stored.ExtraFieldLength;
  if (length < 0 || data > length) return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": entry data truncated");
  // Stored data is exactly the uncompressed size, as the archive component demands too. A
  // deflate stream ends by itself: a compressed size that runs past the file is left for the
  // stream to prove wrong.
  const auto room = static_cast<uint64_t>(length - data);
  uint64_t available;
  if (e.Method == 0) {
    const uint64_t needed = e.Uncompressed + (encrypted ? 12 : 0);
    if (!SizeIsPossible(e.Method, encrypted, {e.Compressed, e.Uncompressed, 0}))
      return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": stored sizes disagree");
    if (needed > room) return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": entry data truncated");
    available = needed;
  } else {
    available = std::min(e.Compressed, room);
  }
  if (encrypted && available < 12)
    return Skip(unzdll::kSkipDamaged, "UnzDll: " + e.Name + ": encryption header truncated");

  // An encrypted entry's data begins with a 12-byte header that decides the password.
  std::unique_ptr<ZipCrypto> crypto;
  int64_t at = data;
  if (encrypted) {
    unsigned char header[12];
    if (!f.ReadAt(data, header, sizeof header))
      return Skip(unzdll::kSkipReadError, "UnzDll: " + e.Name + ": read error");
    bool ok = false;
    if (!Decrypt(e, header, ok)) return 0;
    if (!ok) return Skip(unzdll::kSkipNoPassword, "UnzDll: " + e.Name + ": no valid password given");
    crypto = std::make_unique<ZipCrypto>(password_);
    crypto->Decrypt(header, sizeof header);
    at += 12;
    available -= 12;
  }
  CompressedData in(f, at, available, crypto.get());
  std::string why;
  if (e.Method == 0) {
    if (!CopyStored(e, in, why)) return stopped_ ? 0 : Skip(unzdll::kSkipDamaged, why);
  } else if (!Inflate(e, in, why)) {
    return stopped_ ? 0 : Skip(unzdll::kSkipDamaged, why);
  }
  if (!Progress(static_cast<size_t>(e.Uncompressed))) return 0;
  if (crc_ != e.Crc) {
    if (!Diagnostic("UnzDll: " + e.Name + ": CRC-32 mismatch")) return 0;
    if (!Send(unzdll::kMsgCrcError, 0, e.Name, 0)) return 0;
    if (p_.Callback && m_.Flag == 1) {
      Send(unzdll::kMsgEndBatch);
      return stopped_ ? 0 : 1;
    }
    return Skip(unzdll::kSkipCrcDeclined, "UnzDll: " + e.Name + ": skipped after the CRC error");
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
  const auto total = static_cast<size_t>(e.Uncompressed);
  for (size_t done = 0; done < total;) {
    const size_t n = in.Read(reinterpret_cast<unsigned char*>(p_.Buffer) + done, std::min(kSlice * 4, total - done));
    if (n == 0 || n == SIZE_MAX) {
      why = "UnzDll: " + e.Name + ": read error";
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
  const auto check = static_cast<unsigned char>((e.Flags & kFlagDataDescriptor) ? (e.ModTime >> 8) : (e.Crc >> 24));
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
    if (!Send(unzdll::kMsgPassword, attempts, e.Name, 0)) return false;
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
  const auto total = static_cast<size_t>(e.Uncompressed);
  size_t used = 0, produced = 0;
  // An empty entry may come with no buffer at all; libdeflate's pointer arithmetic wants one.
  unsigned char none;
  void* out = total ? static_cast<void*>(p_.Buffer) : &none;
  const libdeflate_result rc = libdeflate_deflate_decompress_ex(d, in, inLen, out, total, &used, &produced);
  libdeflate_free_decompressor(d);
  switch (rc) {
    case LIBDEFLATE_SUCCESS:
      if (produced != total) {
        why = "UnzDll: " + e.Name + ": less data than the directory gives";
        return false;
      }
      return CheckProduced(total);
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      why = "UnzDll: " + e.Name + ": more data than the directory gives";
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
  const auto total = static_cast<size_t>(e.Uncompressed);
  size_t done = 0;
  int rc = Z_OK;
  while (true) {
    if (zs.avail_in == 0) {
      const size_t n = in.Read(slice.get(), kSlice);
      if (n == SIZE_MAX) {
        why = "UnzDll: " + e.Name + ": read error";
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
        why = "UnzDll: " + e.Name + ": more data than the directory gives";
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
      why = "UnzDll: " + e.Name + ": damaged data (" + (zs.msg ? zs.msg : "inflate error") + ")";
      return false;
    }
    if (in.left() == 0 && zs.avail_in == 0 && rc == Z_BUF_ERROR) {
      why = "UnzDll: " + e.Name + ": compressed data truncated";
      return false;
    }
    if (rc == Z_BUF_ERROR && outChunk && zs.avail_out != 0 && zs.avail_in != 0) {
      why = "UnzDll: " + e.Name + ": compressed data truncated";
      return false;
    }
  }
  if (done != total) {
    why = "UnzDll: " + e.Name + ": less data than the directory gives";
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

}  // namespace pk::unzdll::engine
