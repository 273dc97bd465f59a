// The command line's answers to the core's questions: only the deletion question is the user's,
// and on a terminal only a yes deletes.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include "cli/Commands.h"

namespace pk {
namespace {

#ifndef _WIN32
// Standard input on a pseudo-terminal for the test's life; each reply is typed as one line.
class TerminalInput {
 public:
  TerminalInput() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    saved_ = dup(STDIN_FILENO);
    ok_ = dup2(slave, STDIN_FILENO) == STDIN_FILENO;
    close(slave);
  }
  ~TerminalInput() {
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    }
    if (master_ >= 0) close(master_);
    std::cin.clear();
    std::clearerr(stdin);
  }
  bool ok() const { return ok_; }
  void Type(const std::string& line) const {
    const std::string typed = line + "\n";
    ASSERT_EQ(write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }

 private:
  int master_ = -1, saved_ = -1;
  bool ok_ = false;
};

// What reached standard output while `step` ran, read from the file behind it without flushing the
// stream first: a prompt must be out before the reply is read, also when the output is no terminal.
template <class Step>
std::string WrittenBy(Step step) {
  std::fflush(stdout);
  std::FILE* file = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(file), STDOUT_FILENO);
  step();
  std::string written(4096, '\0');
  const ssize_t n = pread(fileno(file), written.data(), written.size(), 0);
  written.resize(n > 0 ? static_cast<size_t>(n) : 0);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(file);
  return written;
}

TEST(ConsoleUiTest, OnATerminalOnlyAYesDeletes) {
  TerminalInput terminal;
  ASSERT_TRUE(terminal.ok());
  const struct {
    const char* reply;
    MsgAnswer answer;
  } cases[] = {
      {"y", MsgAnswer::Yes}, {"Y", MsgAnswer::Yes}, {"yes", MsgAnswer::Yes}, {"d", MsgAnswer::Yes},
      {"D", MsgAnswer::Yes}, {"n", MsgAnswer::No},  {"N", MsgAnswer::No},    {"", MsgAnswer::No},
      {"x", MsgAnswer::No},  {" y", MsgAnswer::No}, {"нет", MsgAnswer::No},  {"0", MsgAnswer::No},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    terminal.Type(c.reply);
    cli::ConsoleUi ui;
    MsgAnswer answer = MsgAnswer::Cancel;
    const std::string shown =
        WrittenBy([&] { answer = ui.Ask("Удалить?", "Запрос", MsgButtons::YesNo, MsgIcon::Question, 1); });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown, "Удалить?\n[y/N] ");
  }
  // The archive's questions and a deletion answered on the command line do not read the terminal:
  // the first line typed here is still there for the last question. (A line for each question, so
  // that one which did read would not wait for more.)
  for (int i = 0; i < 4; ++i) terminal.Type("y");
  cli::ConsoleUi given;
  given.deleteAnswer = cli::ConsoleUi::DeleteAnswer::No;
  WrittenBy([&] {
    EXPECT_EQ(given.Ask("Удалить?", "Запрос", MsgButtons::YesNo, MsgIcon::Question, 1), MsgAnswer::No);
    cli::ConsoleUi ui;
    EXPECT_EQ(ui.Ask("Продолжить?", "Самоподготовка BUFR", MsgButtons::YesNo, MsgIcon::Question, 0), MsgAnswer::No);
    EXPECT_EQ(ui.Ask("Вставьте диск", "Запрос", MsgButtons::OkCancel, MsgIcon::Information, 0), MsgAnswer::Cancel);
    EXPECT_EQ(ui.Ask("Удалить?", "Запрос", MsgButtons::YesNo, MsgIcon::Question, 1), MsgAnswer::Yes);
  });
}
#endif

}  // namespace
}  // namespace pk
