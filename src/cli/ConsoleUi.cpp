// Console output and headless answers to the core's questions.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/Commands.h"
#include "platform/Console.h"

namespace pk::cli {
namespace {

// The system's reason for the first write of standard output that failed: a later flush, with
// nothing left to write, has none to give.
int firstOutputError = 0;

// Writes and flushes `bytes` to `out`; false, with the reason kept for standard output, when the
// system refused them.
bool WriteAndFlush(std::string_view bytes, FILE* out) {
  errno = 0;
  // (fwrite is given no null pointer, not even for nothing to write.)
  const bool written =
      (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size()) && std::fflush(out) == 0;
  if (!written && out == stdout && firstOutputError == 0) firstOutputError = errno;
  return written;
}

}  // namespace

void PrintLine(const std::string& text, bool toStdErr) {
  std::string line = text;
  for (char& c : line)
    if (c == '\r') c = '\n';
  line += '\n';
  WriteAndFlush(line, toStdErr ? stderr : stdout);
}

int StatusAfterOutput(int status) {
  const bool outLost = !WriteAndFlush({}, stdout) || std::ferror(stdout) != 0;
  // A verb that failed already said why (list and extract name a failed write themselves).
  if (outLost && status == 0) PrintLine(WriteFailure("praktikon-cli", firstOutputError), true);
  const bool errLost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return (outLost || errLost) && status == 0 ? 1 : status;
}

std::string WriteFailure(const char* verb, int error) {
  std::string text = std::string(verb) + ": ошибка записи в стандартный вывод";
  if (error != 0) text += ": " + std::generic_category().message(error);
  return text;
}

bool WriteStandardOutput(std::string_view bytes, const char* verb) {
  if (WriteAndFlush(bytes, stdout)) return true;
  PrintLine(WriteFailure(verb, firstOutputError), true);
  return false;
}

MsgAnswer SafeAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::Ok:
      return MsgAnswer::Ok;
    case MsgButtons::OkCancel:
      return MsgAnswer::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgAnswer::No;
  }
  return MsgAnswer::No;
}

void ConsoleUi::ShowMessage(const std::string& text) { PrintLine(text); }

MsgAnswer ConsoleUi::Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon, int) {
  PrintLine(text);
  // Only the question about deleting the previous output is the user's to answer here; the
  // archive's questions (disks, damaged data, going on without a password) stop safely.
  const bool deletionQuestion = caption == "Запрос" && buttons == MsgButtons::YesNo;
  if (deletionQuestion && deleteAnswer != DeleteAnswer::AskTerminal)
    return deleteAnswer == DeleteAnswer::Yes ? MsgAnswer::Yes : MsgAnswer::No;
  if (deletionQuestion && StandardInputIsTerminal()) {
    std::fputs("[y/N] ", stdout);
    std::fflush(stdout);
    std::string reply;
    std::getline(std::cin, reply);
    return !reply.empty() && (reply[0] == 'y' || reply[0] == 'Y' || reply[0] == 'd' || reply[0] == 'D') ? MsgAnswer::Yes
                                                                                                        : MsgAnswer::No;
  }
  return SafeAnswer(buttons);
}

std::string ConsoleUi::AskPassword(const std::string& prompt) {
  PrintLine(prompt);
  if (passwordGiven_) return {};  // a given password is offered once; a wrong one is not retried
  passwordGiven_ = true;
  return password;
}

}  // namespace pk::cli
