// One call's session: it finds the named entry of an archive, checks it and has it inflated
// straight into the caller's buffer (Inflate.cpp), asking through the callback where a decision
// is needed.
#include "unzdll/Session.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileAccess.h"
#include "unzdll/CompressedData.h"
#include "unzdll/KeptDirectory.h"
#include "unzdll/ZipCrypto.h"
#include "util/CodePage.h"
#include "zipformat/ZipFormat.h"

namespace pk::unzdll::engine {

using namespace zipformat;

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

}  // namespace pk::unzdll::engine
