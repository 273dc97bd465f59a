// UnzDll's binary interface: the two entry points, the parameter record of UnzDllExec, the
// callback and its message record. The unzip library defines it; the archive component, which
// loads the library at run time, includes this one header too, so the record cannot drift
// between them. Every word is 32-bit; pointers take the pointer's width, so on 32-bit targets
// the records have the classic layout. The offsets in the field comments are those of 32-bit
// targets; the static_asserts at the end pin both the 32-bit and the 64-bit layout.
//
// A call goes like this: the caller zero-fills an ExtractParams, sets the fields below, and
// calls UnzDllExec on its own thread. The library opens the archive, finds the one named entry
// and writes it into the caller's buffer, calling Callback on the same thread, any number of
// times, to report progress and to ask questions. No exception leaves the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The Windows API calling convention (the callee removes the arguments) for both entry points
// and the callback; on 64-bit Windows and elsewhere there is only one convention and the macro
// is empty.
#if defined(_WIN32)
#define PK_UNZ_CALL __stdcall
#else
#define PK_UNZ_CALL
#endif

namespace pk::unzdll {

// The lowest library version the component accepts; also sent as the caller's version.
inline constexpr int32_t kLowestVersion = 160;

// Message types of the callback, in the order a successful call sends them: kMsgFileCount,
// kMsgTotalBytes, kMsgBeginFile, kMsgProgress any number of times, kMsgEndBatch. A call that
// fails sends kMsgDiagnostic with the reason, kMsgSkipped, then kMsgEndBatch.
enum : int32_t {
  kMsgBeginFile = 1,   // an entry begins: Text = its name, Number = its size (capped at INT32_MAX)
  kMsgProgress = 2,    // Number = bytes done since the last kMsgProgress (not the running sum)
  kMsgEndBatch = 3,    // the batch is over
  kMsgDiagnostic = 4,  // Text = a diagnostic line for the trace
  kMsgFileCount = 5,   // Number = entries in the batch
  kMsgTotalBytes = 6,  // Number = bytes in the batch (capped at INT32_MAX)
  kMsgPassword = 8,    // Number = attempts left (3 first); answer: Flag 1 and Text = password,
                       // Number = attempts left after this one; Flag 0 = no password
  kMsgCrcError = 9,    // Text = entry name; answer: Flag 1 = keep the data, 0 = skip
  kMsgOverwrite = 10,  // Text = file name, Flag bit 0 = existing file older; answer: Number 1 = overwrite
  kMsgSkipped = 11,    // Number = one of the skip reasons below
};

// Reasons carried by kMsgSkipped.
enum : int32_t {
  kSkipNotFound = 1,     // the archive has no entry of that name (compared without case)
  kSkipUnsupported = 2,  // compression method or encryption the library cannot decode
  kSkipDamaged = 3,      // truncated, inconsistent or undecodable entry, or sizes that disagree
  kSkipNoPassword = 4,   // no password, or no right one, was given
  kSkipCrcDeclined = 5,  // CRC mismatch and the caller chose not to keep the data
  kSkipReadError = 6,    // the archive could not be opened or read, or its directory is damaged
  kSkipBadRequest = 7,   // the parameter record asks for something the library does not do
};

// The record the library hands to the callback; the callback reads and answers through it.
// The library fills it afresh (zeroes first) for every message.
struct CallbackMessage {
  int32_t Reserved0;    // offset 0: 0
  void* Caller;         // offset 4: ExtractParams::Caller, unchanged
  int32_t Reserved8;    // offset 8: 0
  int32_t Reserved12;   // offset 12: 0
  int32_t MessageType;  // offset 16: one of kMsg*
  int32_t Flag;         // offset 20: read or written by some messages (see kMsg*)
  int32_t Number;       // offset 24: read or written by some messages (see kMsg*)
  char Text[512];       // offset 28: NUL-terminated UTF-8, read or written by some messages;
                        // an answer holds at most 511 bytes and the NUL
};

// The callback: returns 0 to let the library go on, -1 to make it stop at once (UnzDllExec then
// returns 0 without further messages). It must not throw.
using ExtractCallbackFn = int32_t(PK_UNZ_CALL*)(CallbackMessage* message);

// One slot of the name block: the name's address, then space the library may use.
struct ExtractName {
  const char* Name;      // offset 0: UTF-8, folder parts separated by the platform's separator
  int32_t Reserved[17];  // offsets 4 to 71: 0
};

// The parameter record of UnzDllExec: 148 bytes on 32-bit targets, 184 on 64-bit ones.
// Zero-fill it, then set:
struct ExtractParams {
  int32_t Reserved0;            // offset 0: 0
  void* Caller;                 // offset 4: the caller's identity, returned in every CallbackMessage
  int32_t Version;              // offset 8: the caller's version: kLowestVersion
  ExtractCallbackFn Callback;   // offset 12: may be null: then every question gets the safe answer
                                // (no password, do not keep data with a bad CRC)
  int32_t Reserved16;           // offset 16: 0
  int32_t Reserved20;           // offset 20: 0
  const char* Password;         // offset 24: null or a NUL-terminated UTF-8 password, tried before
                                // the callback is asked for one
  int32_t OverwriteAlways;      // offset 28: -1 under overwrite mode bit 2, else 0
  int32_t Reserved32;           // offset 32: 0
  int32_t Reserved36;           // offset 36: 0
  int32_t Reserved40;           // offset 40: -1
  int32_t Reserved44;           // offset 44: 0
  int32_t OverwriteOlder;       // offset 48: -1 under overwrite mode bit 0, else 0
  int32_t OverwriteOlderNoAsk;  // offset 52: -1 under overwrite mode bit 1, else 0
  int32_t Reserved56;           // offset 56: 0
  int32_t OverwriteAll;         // offset 60: -1 when the mode has none of bits 0, 1, 2, else 0
  int32_t NameCount;            // offset 64: entries in the name block; this library takes 1 only
  const char* ArchivePath;      // offset 68: UTF-8 path of the archive
  ExtractName* Names;           // offset 72: the name block, NameCount slots
  int32_t Reserved76;           // offset 76: 0
  int32_t ToMemory;             // offset 80: -1: extract into Buffer (the only mode of this library)
  char* Buffer;                 // offset 84: the caller's buffer; may be null when BufferSize is 0
  int32_t BufferSize;           // offset 88: its size in bytes, which must be the entry's
                                // uncompressed size exactly
  int32_t Reserved92[3];        // offsets 92 to 103: 0
  int32_t Reserved104;          // offset 104: 3
  int32_t Reserved108;          // offset 108: 0
  int32_t Reserved112[8];       // offsets 112 to 143: 0
  int32_t Reserved144;          // offset 144: 7
};

// UnzDllExec(params) extracts the one entry that the record names into its buffer.
// Returns 1 when the entry's bytes are in Buffer: their CRC-32 matched, or it did not and the
// callback chose to keep them (Flag 1 to kMsgCrcError).
// Returns 0 in every other case: params is null; the record asks for what the library does not
// do; the archive cannot be read; the entry is missing, damaged, encrypted without a right
// password, or of an unsupported method; the callback returned -1. Except when params is null
// or the callback stopped the call, kMsgSkipped has said why. Buffer's content is then
// unspecified. Callers count only 1 as success.
using UnzDllExecFn = int32_t(PK_UNZ_CALL*)(ExtractParams* params);
// GetUnzDllVersion() returns the library's version, 170 for this one; the component refuses a
// library below kLowestVersion (compared as unsigned).
using GetUnzDllVersionFn = int32_t(PK_UNZ_CALL*)();

// A message's Text up to its NUL (all 512 bytes when there is none).
inline std::string MessageText(const CallbackMessage& message) {
  const void* nul = std::memchr(message.Text, 0, sizeof message.Text);
  return std::string(message.Text, nul ? static_cast<const char*>(nul) - message.Text : sizeof message.Text);
}

// The layouts pinned, field by field: the classic one of 32-bit targets, and the one of 64-bit
// targets (x86-64 Windows and Linux lay it out alike), where each pointer takes 8 bytes aligned
// to 8 and the words around it move with it. Any other target fails to compile here.
static_assert(UINTPTR_MAX == 0xFFFFFFFFu || UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu, "a 32-bit or 64-bit target");
// The pinned offset or size: `on32` on a 32-bit target, `on64` on a 64-bit one.
constexpr size_t Pinned(size_t on32, size_t on64) { return sizeof(void*) == 4 ? on32 : on64; }

static_assert(offsetof(CallbackMessage, Reserved0) == 0);
static_assert(offsetof(CallbackMessage, Caller) == Pinned(4, 8));
static_assert(offsetof(CallbackMessage, Reserved8) == Pinned(8, 16));
static_assert(offsetof(CallbackMessage, Reserved12) == Pinned(12, 20));
static_assert(offsetof(CallbackMessage, MessageType) == Pinned(16, 24));
static_assert(offsetof(CallbackMessage, Flag) == Pinned(20, 28));
static_assert(offsetof(CallbackMessage, Number) == Pinned(24, 32));
static_assert(offsetof(CallbackMessage, Text) == Pinned(28, 36));
static_assert(sizeof(CallbackMessage) == Pinned(540, 552));

static_assert(offsetof(ExtractName, Name) == 0);
static_assert(offsetof(ExtractName, Reserved) == Pinned(4, 8));
static_assert(sizeof(ExtractName) == Pinned(72, 80));

static_assert(offsetof(ExtractParams, Reserved0) == 0);
static_assert(offsetof(ExtractParams, Caller) == Pinned(4, 8));
static_assert(offsetof(ExtractParams, Version) == Pinned(8, 16));
static_assert(offsetof(ExtractParams, Callback) == Pinned(12, 24));
static_assert(offsetof(ExtractParams, Reserved16) == Pinned(16, 32));
static_assert(offsetof(ExtractParams, Reserved20) == Pinned(20, 36));
static_assert(offsetof(ExtractParams, Password) == Pinned(24, 40));
static_assert(offsetof(ExtractParams, OverwriteAlways) == Pinned(28, 48));
static_assert(offsetof(ExtractParams, Reserved32) == Pinned(32, 52));
static_assert(offsetof(ExtractParams, Reserved36) == Pinned(36, 56));
static_assert(offsetof(ExtractParams, Reserved40) == Pinned(40, 60));
static_assert(offsetof(ExtractParams, Reserved44) == Pinned(44, 64));
static_assert(offsetof(ExtractParams, OverwriteOlder) == Pinned(48, 68));
static_assert(offsetof(ExtractParams, OverwriteOlderNoAsk) == Pinned(52, 72));
static_assert(offsetof(ExtractParams, Reserved56) == Pinned(56, 76));
static_assert(offsetof(ExtractParams, OverwriteAll) == Pinned(60, 80));
static_assert(offsetof(ExtractParams, NameCount) == Pinned(64, 84));
static_assert(offsetof(ExtractParams, ArchivePath) == Pinned(68, 88));
static_assert(offsetof(ExtractParams, Names) == Pinned(72, 96));
static_assert(offsetof(ExtractParams, Reserved76) == Pinned(76, 104));
static_assert(offsetof(ExtractParams, ToMemory) == Pinned(80, 108));
static_assert(offsetof(ExtractParams, Buffer) == Pinned(84, 112));
static_assert(offsetof(ExtractParams, BufferSize) == Pinned(88, 120));
static_assert(offsetof(ExtractParams, Reserved92) == Pinned(92, 124));
static_assert(offsetof(ExtractParams, Reserved104) == Pinned(104, 136));
static_assert(offsetof(ExtractParams, Reserved108) == Pinned(108, 140));
static_assert(offsetof(ExtractParams, Reserved112) == Pinned(112, 144));
static_assert(offsetof(ExtractParams, Reserved144) == Pinned(144, 176));
static_assert(sizeof(ExtractParams) == Pinned(148, 184));

}  // namespace pk::unzdll
