// praktikon-cli list and extract: the archive component and the unzip library from the console.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/Zip.h"
#include "zipformat/ZipFormat.h"
#include "cli/Commands.h"
#include "platform/Console.h"
#include "util/CodePage.h"
#include "files/Files.h"
#include "util/Paths.h"

namespace pk::cli {
namespace {

// Questions of the component while standard output carries data: the texts go to standard
// error and every question takes the answer that stops safely (a disk prompt: Cancel, the
// damaged-data question: No, a password prompt: none).
class DataUi : public IUserInterface {
 public:
  void ShowMessage(const std::string& text) override { PrintLine(text, true); }
  MsgAnswer Ask(const std::string& text, const std::string&, MsgButtons buttons, MsgIcon, int) override {
    PrintLine(text, true);
    return SafeAnswer(buttons);
  }
  std::string AskPassword(const std::string& prompt) override {
    PrintLine(prompt, true);
    return {};
  }
  void ProcessMessages() override {}
};

const char kUsage[] =
    "usage: praktikon-cli list ARCHIVE\n"
    "       praktikon-cli extract ARCHIVE NAME [--password P]";

void AppendHex8(std::string& out, uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  char text[8];
  for (int i = 7; i >= 0; --i, v >>= 4) text[i] = digits[v & 0xF];
  out.append(text, sizeof text);
}

void AppendNumber(std::string& out, uint64_t v) {
  char text[20];
  int n = 0;
  do {
    text[sizeof text - 1 - n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(text + sizeof text - n, static_cast<size_t>(n));
}

// Writes what has been collected once a block's worth is there; remembers the first failure.
class BlockWriter {
 public:
  static constexpr size_t kBlock = size_t{1} << 16;
  explicit BlockWriter(std::FILE* to) : to_(to) { text.reserve(kBlock + 1024); }
  std::string text;
  void MaybeFlush() {
    if (text.size() >= kBlock) Flush();
  }
  void Flush() {
    if (ok_ && !text.empty() && std::fwrite(text.data(), 1, text.size(), to_) != text.size()) Fail();
    text.clear();
  }
  // Flushes the stream too; false when any write failed.
  bool Finish() {
    Flush();
    if (ok_ && std::fflush(to_) != 0) Fail();
    return ok_;
  }
  int error() const { return error_; }

 private:
  void Fail() {
    ok_ = false;
    error_ = errno;
  }
  std::FILE* to_;
  bool ok_ = true;
  int error_ = 0;
};

// Why ARCHIVE cannot be read as an archive, or empty when it is an existing regular file. The
// read-only verbs check before the component sees the path: the component would create a
// missing archive, and opening a FIFO would wait for a writer that never comes.
std::string ArchiveRefusal(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status st = fs::status(FsPath(path), ec);
  switch (st.type()) {
    case fs::file_type::regular:
      return {};
    case fs::file_type::directory:
      return "\"" + path + "\" — это папка, а не файл архива";
    case fs::file_type::not_found:
      // Device names (NUL, CON, COM1, ...) do not exist as files, yet they open.
      switch (OpenUnlistedName(path)) {
        case UnlistedName::RegularFile:
          return {};
        case UnlistedName::Device:
          return "\"" + path + "\" не является обычным файлом (это устройство или канал)";
        case UnlistedName::Nothing:
          break;
      }
      return "архив \"" + path + "\" не найден";
    case fs::file_type::none:
      return "нет доступа к \"" + path + "\": " + ec.message();
    default:
      return "\"" + path + "\" не является обычным файлом (это устройство, канал или сокет)";
  }
}

}  // namespace

// A stored name may hold line breaks, TAB or escape sequences: each control character
// becomes \xHH, so that one entry stays one line and cannot drive the terminal.
void AppendEscapedName(std::string& out, std::string_view name) {
  static const char digits[] = "0123456789abcdef";
  size_t plain = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != 0x7F) continue;
    out.append(name.data() + plain, i - plain);
    const char escaped[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
    out.append(escaped, sizeof escaped);
    plain = i + 1;
  }
  out.append(name.data() + plain, name.size() - plain);
}

int RunList(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    PrintLine(kUsage, true);
    return 2;
  }
  if (const std::string why = ArchiveRefusal(args[0]); !why.empty()) {
    PrintLine("list: " + why, true);
    return 1;
  }
  KeepStandardOutputErrors();
  try {
    DataUi ui;
    TZip zip(ui, SystemServices());
    zip.OpenArchive(args[0]);
    BlockWriter out(stdout);
    const int32_t count = zip.EntryCount();
    for (int32_t i = 0; i < count; ++i) {
      const TFileInfo& e = zip.Entry(i);
      // Zip64 entries keep their real sizes in the extra field.
      const auto sizes =
          zipformat::ResolveSizes(e.CompressedSize, e.UncompressedSize, e.LocalHeaderOffset, e.ExtraField);
      AppendEscapedName(out.text, e.FileName);
      out.text += '\t';
      AppendNumber(out.text, sizes.Uncompressed);
      out.text += '\t';
      AppendNumber(out.text, sizes.Compressed);
      out.text += '\t';
      AppendHex8(out.text, e.Crc32);
      out.text += '\t';
      AppendNumber(out.text, e.CompressionMethod);
      out.text += '\t';
      out.text += e.Encrypted ? 'E' : '-';
      out.text += '\n';
      out.MaybeFlush();
    }
    if (!out.Finish()) {
      PrintLine(WriteFailure("list", out.error()), true);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    PrintLine(e.what(), true);
    return 1;
  }
}

int RunExtract(const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string password;
  bool havePassword = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--password" && i + 1 < args.size()) {
      password = args[++i];
      havePassword = true;
    } else {
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) {
    PrintLine(kUsage, true);
    return 2;
  }
  const std::string archive = plain[0];
  const std::string name = plain[1];
  if (const std::string why = ArchiveRefusal(archive); !why.empty()) {
    PrintLine("extract: " + why, true);
    return 1;
  }
  KeepStandardOutputErrors();
  try {
    DataUi ui;
    TZip zip(ui, SystemServices());
    zip.OpenArchive(archive);
    int32_t index = -1;
    for (int32_t i = 0; i < zip.EntryCount() && index < 0; ++i)
      if (SameTextIgnoringCase(zip.Entry(i).FileName, name)) index = i;
    if (index < 0) {
      PrintLine("extract: \"" + name + "\" нет в архиве", true);
      return 1;
    }
    // An empty entry or a folder is refused by the component like any other entry it does not
    // hand to the library, so it ends as a refusal too.
    if (havePassword) zip.ArchivePassword = password;
    zip.EntryNames.push_back(name);
    MemoryBuffer buffer;
    if (!zip.ExtractToMemory(buffer)) {
      const std::string& why = zip.LastLibraryMessage();
      PrintLine("extract: \"" + name + "\" не извлечен" + (why.empty() ? std::string() : ": " + why), true);
      return 1;
    }
    WriteStandardOutputAsBytes();
    return WriteStandardOutput({buffer.data(), buffer.size()}, "extract") ? 0 : 1;
  } catch (const std::exception& e) {
    PrintLine(e.what(), true);
    return 1;
  }
}

}  // namespace pk::cli
