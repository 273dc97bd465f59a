// The verbs of praktikon-cli. Each returns the process exit status.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace pk::cli {

// Writes UTF-8 text to standard output (or error) as a line; a CR inside it becomes a line break.
void PrintLine(const std::string& text, bool toStdErr = false);

// The program's exit status once its output is out: `status`, or 1 in place of 0 when any write
// of standard output or standard error failed (a full disk, a closed pipe), since a line the
// caller never got is no success. That failure of standard output is named on standard error.
int StatusAfterOutput(int status);

// The message of a failed write of standard output; `error` is the errno value, or 0 when unknown.
std::string WriteFailure(const char* verb, int error);

// Writes `bytes` to standard output as they are and flushes it; a failed write is reported on
// standard error under the verb's name, and gives false.
bool WriteStandardOutput(std::string_view bytes, const char* verb);

// The answer that stops safely: Cancel for a disk prompt, No for a question.
MsgAnswer SafeAnswer(MsgButtons buttons);

// Headless dialogs: every question gets the answer that stops safely unless told otherwise.
class ConsoleUi : public IUserInterface {
 public:
  enum class DeleteAnswer { AskTerminal, Yes, No };
  DeleteAnswer deleteAnswer = DeleteAnswer::AskTerminal;
  std::string password;  // answer to the first password prompt (empty: none given)

  void ShowMessage(const std::string& text) override;
  MsgAnswer Ask(const std::string& text, const std::string& caption, MsgButtons buttons, MsgIcon icon,
                int defaultButton) override;
  std::string AskPassword(const std::string& prompt) override;
  void ProcessMessages() override {}

 private:
  bool passwordGiven_ = false;
};

// Appends a stored name with each control character as \xHH: one entry, one line.
void AppendEscapedName(std::string& out, std::string_view name);

// `dir` is the -C folder (the program's bin folder) or empty for the current directory.
int RunPrepare(const std::string& dir, const std::vector<std::string>& args);
int RunCheck(const std::string& dir, const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunSystems(const std::vector<std::string>& args);

}  // namespace pk::cli
