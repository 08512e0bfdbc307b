// The command line: help, version and the mistakes a user can make.
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Options, HelpVersionAndMistakes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut, inErr;
  } cases[] = {
      {{"--help"}, 0, "--headless", ""},
      {{"--version"}, 0, "demo 1.0", ""},
      {{"--bogus"}, 2, "", "unknown option --bogus"},
      {{"--pace", "sometimes"}, 2, "", "--pace takes refresh or free"},
      {{"--scale", "big"}, 2, "", "--scale takes sharp, pixel or smooth, not big"},
      {{"--scale"}, 2, "", "missing value for --scale"},
      {{"--frame-log", "x.tsv"}, 2, "", "need --headless"},
      {{"--headless", "--keys", "12"}, 2, "", "bad --keys list"},
      {{"-C"}, 2, "", "missing value for -C"},
      {{"-C", "/nonexistent/dir"}, 1, "", "cannot change to /nonexistent/dir"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {DEMO_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << c.args[0] << ": " << run.out;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.args[0] << ": " << run.err;
  }
}
