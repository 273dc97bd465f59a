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

void PrintLine(const std::string& text, bool toStdErr) {
  std::string line = text;
  for (char& c : line)
    if (c == '\r') c = '\n';
  line += '\n';
  FILE* out = toStdErr ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

int StatusAfterOutput(int status) {
  errno = 0;
  const bool outLost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  // A verb that failed already said why (list and extract name a failed write themselves).
  if (outLost && status == 0) PrintLine(WriteFailure("praktikon-cli", errno), true);
  const bool errLost = std::fflush(stderr) != 0 || std::ferror(stderr) != 0;
  return (outLost || errLost) && status == 0 ? 1 : status;
}

std::string WriteFailure(const char* verb, int error) {
  std::string text = std::string(verb) + ": ошибка записи в стандартный вывод";
  if (error != 0) text += ": " + std::generic_category().message(error);
  return text;
}

bool WriteStandardOutput(std::string_view bytes, const char* verb) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0) return true;
  PrintLine(WriteFailure(verb, errno), true);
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
