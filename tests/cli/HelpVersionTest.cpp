// praktikon-cli --help and --version: answers on standard output, exit 0; a wrong call stays a
// usage error on standard error.
#include <gtest/gtest.h>

#include <string>

#include "CliRunner.h"

namespace {

using pk::test::CliOutput;
using Result = pk::test::CliResult;

Result Cli(const std::string& args, bool errOnly = false) {
  return pk::test::RunCli(args, errOnly ? CliOutput::StderrOnly : CliOutput::Stdout);
}

TEST(HelpVersionTest, AnswersOnStandardOutput) {
  const Result version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("praktikon-cli ") + PK_PROJECT_VERSION + "\n");

  // Scripts and people read the usage: its lines change only by lines added.
  const std::string usage =
      "usage: praktikon-cli [-C DIR] prepare --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ] [--yes|--no]\n"
      "       praktikon-cli [-C DIR] check --system CODE --sample N [--now YYYY-MM-DDTHH:MM:SSZ]\n"
      "       praktikon-cli list ARCHIVE\n"
      "       praktikon-cli extract ARCHIVE NAME [--password P]\n"
      "       praktikon-cli systems\n"
      "       praktikon-cli --help | --version\n";
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const Result r = Cli(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, usage);
    EXPECT_TRUE(Cli(help, true).out.empty());
  }

  // Only alone do they answer; anywhere else they are usage errors, reported on standard error.
  for (const char* wrong : {"--version list", "--help --version", "--bogus", ""}) {
    SCOPED_TRACE(wrong);
    const Result r = Cli(wrong, true);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.rfind("usage: praktikon-cli", 0), 0u) << r.out;
    EXPECT_TRUE(Cli(wrong).out.empty());
  }
}

}  // namespace
