// The decompression of one entry into the caller's buffer: stored data copied, deflate
// inflated by libdeflate in one call or by zlib in slices, the CRC-32 taken as the bytes come.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>

#include "unzdll/Session.h"

namespace pk::unzdll::engine {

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

}  // namespace pk::unzdll::engine
