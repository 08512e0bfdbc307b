// The command line: help, version and the mistakes a user can make.
#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(Options, HelpVersionAndMistakes) {
  // A directory that surely does not exist: a name inside one made here.
  test::ScratchDir scratch;
  const std::string missing = scratch.file("missing");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inOut, inErr;
  } cases[] = {
      {{"--help"}, 0, "--headless", ""},
      {{"--version"}, 0, "demo " DEMO_VERSION "\n", ""},
      {{"--bogus"}, 2, "", "unknown option --bogus"},
      {{"--pace", "sometimes"}, 2, "", "--pace takes refresh or free"},
      {{"--scale", "big"}, 2, "", "--scale takes sharp, pixel or smooth, not big"},
      {{"--scale"}, 2, "", "missing value for --scale"},
      {{"-h"}, 0, "--headless", ""},
      {{"--frame-log", "x.tsv"}, 2, "", "--frame-log needs --headless"},
      {{"--to", "twirl"}, 2, "", "--to needs --headless"},
      {{"--headless", "--keys", "12"}, 2, "", "bad --keys list"},
      {{"-C"}, 2, "", "missing value for -C"},
      {{"-C", missing}, 1, "", "cannot change to " + missing},
      // --option=value is --option value; a flag takes no value.
      {{"-C=" + missing}, 2, "", "unknown option -C=" + missing},
      {{"--pace=sometimes"}, 2, "", "--pace takes refresh or free, not sometimes"},
      {{"--frame-every=0", "--headless"}, 2, "", "bad --frame-every value 0"},
      {{"--headless", "--frame-log="}, 2, "", "missing value for --frame-log"},
      {{"--headless=yes"}, 2, "", "no value is taken by --headless"},
      {{"--help=me"}, 2, "", "no value is taken by --help"},
      // A stray argument is named as such.
      {{"--headless", "twirl"}, 2, "", "unexpected argument twirl"},
      {{"-"}, 2, "", "unexpected argument -"},
      // Points of the show: a scene's name or a tick from 1.
      {{"--from", "twirly"}, 2, "", "--from takes a scene's name (see --help) or a tick from 1, not twirly"},
      {{"--from=0"}, 2, "", "--from takes"},
      {{"--from", "-5"}, 2, "", "--from takes"},
      {{"--from", "4294967296"}, 2, "", "--from takes"},
      {{"--headless", "--from", "twirl", "--to", "totem"}, 2, "", "--to must come after --from"},
      {{"--headless", "--from=500", "--to=500"}, 2, "", "--to must come after --from"},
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

// Help lists every scene a seek can name, in the order of the show.
TEST(Options, HelpListsTheScenesInTheOrderOfTheShow) {
  test::RunResult run = test::Run({DEMO_BINARY, "--help"});
  ASSERT_EQ(run.exitCode, 0);
  size_t at = run.out.find("Scenes for --from and --to");
  ASSERT_NE(at, std::string::npos) << run.out;
  for (const char* name :
       {" intro", " ball", " ball-fade", " ball-slide", " flip-book", " background", " zoom1", " object1", " zoom2",
        " object2", " zoom3", " object3", " zoom4", " object4", " totem", " twirl", " credits"}) {
    size_t next = run.out.find(name, at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next + 1;
  }
}

// Started in a directory that was removed meanwhile, the program says so and
// ends with 1 wherever it needs that directory, and runs where it does not.
TEST(Options, AGoneWorkingDirectoryIsSaidNotFatal) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string inErr;
  } cases[] = {
      {{"--headless"}, 1, "demo: the working directory cannot be read: No such file or directory"},
      {{"--headless", "--frame-log", "log.tsv"},
       1,
       "working directory cannot be read (No such file or directory), so there is no place for log.tsv"},
      {{"--headless", "--frames=shots"}, 1, "no place for shots"},
      {{"--version"}, 0, ""},
      // The data set in the user's data directory needs no working directory.
      {{"--headless", "--home-data", "--to", "2"}, 0, "demo: making the default data set in "},
  };
  for (const Case& c : cases) {
    test::ScratchDir scratch;
    const std::string gone = scratch.file("gone");
    // The data directory is the scratch directory's, never the user's.
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "cd \"$1\" && rmdir \"$1\" && shift && exec \"$@\"",
                                     "sh",
                                     gone,
                                     "/usr/bin/env",
                                     "XDG_DATA_HOME=" + scratch.path(),
                                     DEMO_BINARY};
    std::filesystem::create_directory(gone);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::RunResult run = test::Run(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.err;
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << c.args.back() << ": " << run.err;
  }
  // With every path absolute nothing needs it: the run goes on to the data.
  test::ScratchDir scratch;
  const std::string gone = scratch.file("gone");
  std::filesystem::create_directory(gone);
  test::RunResult run =
      test::Run({"/bin/sh", "-c", "cd \"$1\" && rmdir \"$1\" && shift && exec \"$@\"", "sh", gone, DEMO_BINARY,
                 "--headless", "-C", scratch.path(), "--frame-log", scratch.file("log.tsv")});
  EXPECT_EQ(run.err.find("working directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("terminate"), std::string::npos) << run.err;
}
