// praktikon-cli systems: the catalogue's rows as the scripts read them, and the verb's usage.
#include <gtest/gtest.h>

#include <string>

#include "CliRunner.h"
#include "catalogue/SystemCatalogue.h"

namespace pk {
namespace {

using test::CliOutput;
using test::RunCli;

TEST(SystemsCommandTest, PrintsEveryCodeInCodeOrder) {
  std::string expected;
  for (const SystemEntry& e : AllSystems())
    expected += std::to_string(e.SystemCode) + "\t" + std::string(e.ConfigSuffix) + "\t" + std::string(e.OutputFolder) +
                "\t" + std::string(RowText(e.ListRow)) + "\n";
  const test::CliResult r = RunCli("systems");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(RunCli("systems", CliOutput::StderrOnly).out, "");
}

// Like list and extract, it takes no arguments and no -C folder: any is a usage error.
TEST(SystemsCommandTest, ExtraArgumentsAreUsageErrors) {
  for (const char* wrong : {"systems 1", "systems --yes", "-C . systems"}) {
    SCOPED_TRACE(wrong);
    const test::CliResult errors = RunCli(wrong, CliOutput::StderrOnly);
    EXPECT_EQ(errors.status, 2);
    EXPECT_EQ(errors.out.rfind("usage: praktikon-cli", 0), 0u) << errors.out;
    EXPECT_EQ(RunCli(wrong).out, "");
  }
}

}  // namespace
}  // namespace pk
