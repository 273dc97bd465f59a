// praktikon-cli list and extract: the archive component and the unzip library from the console.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "archive/Zip.h"
#include "archive/ZipFile.h"
#include "cli/Commands.h"
#include "util/CodePage.h"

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

std::string Hex8(uint32_t v) {
  static const char digits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = digits[v & 0xF];
  return out;
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    PrintLine(kUsage, true);
    return 2;
  }
  try {
    DataUi ui;
    TZip zip(ui, SystemServices());
    zip.OpenArchive(args[0]);
    std::string out;
    const int32_t count = zip.EntryCount();
    out.reserve(static_cast<size_t>(count) * 64);
    for (int32_t i = 0; i < count; ++i) {
      const TFileInfo& e = zip.Entry(i);
      // Zip64 entries keep their real sizes in the extra field.
      const auto sizes = zipfile::ResolveSizes(e.CompressedSize, e.UncompressedSize, e.LocalHeaderOffset, e.ExtraField);
      out += e.FileName;
      out += '\t';
      out += std::to_string(sizes.uncompressed);
      out += '\t';
      out += std::to_string(sizes.compressed);
      out += '\t';
      out += Hex8(e.Crc32);
      out += '\t';
      out += std::to_string(e.CompressionMethod);
      out += '\t';
      out += e.Encrypted ? 'E' : '-';
      out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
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
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const size_t written = std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    if (std::fflush(stdout) != 0 || written != buffer.size()) {
      PrintLine("extract: ошибка записи в стандартный вывод", true);
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    PrintLine(e.what(), true);
    return 1;
  }
}

}  // namespace pk::cli
