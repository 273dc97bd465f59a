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

  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const Result r = Cli(help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: praktikon-cli [-C DIR] prepare --system CODE --sample N", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("praktikon-cli extract ARCHIVE NAME"), std::string::npos) << r.out;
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
