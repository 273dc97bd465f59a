// The binary contract between the archive component and the unzip library UnzDll: the
// parameter record, the callback message, the entry points and the message numbers.
// Both sides include this one header, so the record cannot drift between them.
#pragma once

#include <cstddef>
#include <cstdint>

// The Windows API calling convention (the callee removes the arguments); on 64-bit Windows
// and elsewhere there is only one convention and the macro is empty.
#if defined(_WIN32)
#define PK_UNZ_CALL __stdcall
#else
#define PK_UNZ_CALL
#endif

namespace pk::unz {

// The lowest library version the component accepts; also sent as the caller's version.
inline constexpr int32_t kLowestVersion = 160;

// Message types of the callback.
enum : int32_t {
  kMsgBeginFile = 1,   // an entry begins: Text = its name, Number = its size
  kMsgProgress = 2,    // Number = bytes done in this step
  kMsgEndBatch = 3,    // the batch is over
  kMsgDiagnostic = 4,  // Text = a diagnostic line for the trace
  kMsgFileCount = 5,   // Number = entries in the batch
  kMsgTotalBytes = 6,  // Number = bytes in the batch
  kMsgPassword = 8,    // Number = attempts left (3 first); answer: Flag 1 and Text = password
  kMsgCrcError = 9,    // Text = entry name; answer: Flag 1 = keep the data, 0 = skip
  kMsgOverwrite = 10,  // Flag bit 0 = existing file older; answer: Number 1 = overwrite
  kMsgSkipped = 11,    // Number = one of the skip reasons below
};

// Reasons carried by kMsgSkipped.
enum : int32_t {
  kSkipNotFound = 1,
  kSkipUnsupported = 2,  // compression method or encryption the library cannot decode
  kSkipDamaged = 3,      // truncated, inconsistent or undecodable entry or directory
  kSkipNoPassword = 4,   // no password, or no right one, was given
  kSkipCrcDeclined = 5,  // CRC mismatch and the caller chose not to keep the data
  kSkipReadError = 6,    // the archive could not be opened or read
  kSkipBadRequest = 7,   // the parameter record asks for something the library does not do
};

// The record the library hands to the callback; the callback reads and answers through it.
struct CallbackMessage {
  int32_t Reserved0;
  void* Caller;  // the caller identity of ExtractParams, unchanged
  int32_t Reserved8;
  int32_t Reserved12;
  int32_t MessageType;  // one of kMsg*
  int32_t Flag;         // read or written by some messages
  int32_t Number;       // read or written by some messages
  char Text[512];       // NUL-terminated UTF-8, read or written by some messages
};

// Returns 0 to let the library go on, -1 to make it stop at once.
using ExtractCallbackFn = int32_t(PK_UNZ_CALL*)(CallbackMessage* message);

// One slot of the name block: the name's address, then space the library may use.
struct ExtractName {
  const char* Name;  // UTF-8, folder parts separated by the platform's separator
  int32_t Reserved[17];
};

// The parameter record of UnzDllExec. Words are 32-bit; pointers take the pointer's width,
// so on 32-bit targets this is the classic 148-byte record (offsets pinned below).
struct ExtractParams {
  int32_t Reserved0;            // 0
  void* Caller;                 // returned in every CallbackMessage
  int32_t Version;              // the caller's version: kLowestVersion
  ExtractCallbackFn Callback;   // may be null: then every question gets the safe answer
  int32_t Reserved16;           // 0
  int32_t Reserved20;           // 0
  const char* Password;         // null or a NUL-terminated UTF-8 password
  int32_t OverwriteAlways;      // offset 28: -1 under overwrite mode bit 2
  int32_t Reserved32;           // 0
  int32_t Reserved36;           // 0
  int32_t Reserved40;           // -1
  int32_t Reserved44;           // 0
  int32_t OverwriteOlder;       // offset 48: -1 under overwrite mode bit 0
  int32_t OverwriteOlderNoAsk;  // offset 52: -1 under overwrite mode bit 1
  int32_t Reserved56;           // 0
  int32_t OverwriteAll;         // offset 60: -1 when the mode has none of bits 0, 1, 2
  int32_t NameCount;            // entries in the name block: 1
  const char* ArchivePath;      // UTF-8 path of the archive
  ExtractName* Names;           // the name block
  int32_t Reserved76;           // 0
  int32_t ToMemory;             // -1: extract into Buffer
  char* Buffer;                 // the caller's buffer
  int32_t BufferSize;           // its size: the entry's uncompressed size
  int32_t Reserved92[3];        // 0
  int32_t Reserved104;          // 3
  int32_t Reserved108;          // 0
  int32_t Reserved112[8];       // 0
  int32_t Reserved144;          // 7
};

using UnzDllExecFn = int32_t(PK_UNZ_CALL*)(ExtractParams* params);
using GetUnzDllVersionFn = int32_t(PK_UNZ_CALL*)();

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CallbackMessage, Caller) == 4);
static_assert(offsetof(CallbackMessage, MessageType) == 16);
static_assert(offsetof(CallbackMessage, Flag) == 20);
static_assert(offsetof(CallbackMessage, Number) == 24);
static_assert(offsetof(CallbackMessage, Text) == 28);
static_assert(sizeof(ExtractName) == 72);
static_assert(offsetof(ExtractParams, Caller) == 4);
static_assert(offsetof(ExtractParams, Version) == 8);
static_assert(offsetof(ExtractParams, Callback) == 12);
static_assert(offsetof(ExtractParams, Reserved16) == 16);
static_assert(offsetof(ExtractParams, Reserved20) == 20);
static_assert(offsetof(ExtractParams, Password) == 24);
static_assert(offsetof(ExtractParams, OverwriteAlways) == 28);
static_assert(offsetof(ExtractParams, Reserved32) == 32);
static_assert(offsetof(ExtractParams, Reserved36) == 36);
static_assert(offsetof(ExtractParams, Reserved40) == 40);
static_assert(offsetof(ExtractParams, Reserved44) == 44);
static_assert(offsetof(ExtractParams, OverwriteOlder) == 48);
static_assert(offsetof(ExtractParams, OverwriteOlderNoAsk) == 52);
static_assert(offsetof(ExtractParams, Reserved56) == 56);
static_assert(offsetof(ExtractParams, OverwriteAll) == 60);
static_assert(offsetof(ExtractParams, NameCount) == 64);
static_assert(offsetof(ExtractParams, ArchivePath) == 68);
static_assert(offsetof(ExtractParams, Names) == 72);
static_assert(offsetof(ExtractParams, Reserved76) == 76);
static_assert(offsetof(ExtractParams, ToMemory) == 80);
static_assert(offsetof(ExtractParams, Buffer) == 84);
static_assert(offsetof(ExtractParams, BufferSize) == 88);
static_assert(offsetof(ExtractParams, Reserved92) == 92);
static_assert(offsetof(ExtractParams, Reserved104) == 104);
static_assert(offsetof(ExtractParams, Reserved108) == 108);
static_assert(offsetof(ExtractParams, Reserved112) == 112);
static_assert(offsetof(ExtractParams, Reserved144) == 144);
static_assert(sizeof(ExtractParams) == 148);
#endif

}  // namespace pk::unz
