// Seeks that cannot record: a --from and a --to of which one is a scene's
// name and the other a tick are compared as ticks, when the show reaches the
// first of them.  A --to reached no later than --from is a usage error.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(Seek, ANameAndATickOutOfOrderAreAUsageError) {
  struct Case {
    std::vector<std::string> range;
    uint32_t tick;  // the tick at which the show reaches --to first
  };
  const Case cases[] = {
      {{"--from", "20000", "--to", "intro"}, 1},  // intro begins at tick 1
      {{"--from", "twirl", "--to", "100"}, 100},  // the twirl begins long after tick 100
      {{"--from=intro", "--to=1"}, 1},            // an empty range: both at tick 1
  };
  for (const Case& c : cases) {
    test::ScratchDir out;
    std::vector<std::string> argv = {DEMO_BINARY,         "--headless",  "-C",
                                     test::FastKitData(), "--frame-log", out.file("log.tsv")};
    argv.insert(argv.end(), c.range.begin(), c.range.end());
    const test::RunResult run = test::Run(argv);
    const std::string what = c.range[0] + " " + c.range[1] + " " + (c.range.size() > 2 ? c.range[2] : "");
    EXPECT_EQ(run.exitCode, 2) << what;
    EXPECT_EQ(run.err, "demo: --to must come after --from (the show reaches --to at tick " + std::to_string(c.tick) +
                           " first)\nTry 'demo --help'.\n")
        << what;
    EXPECT_EQ(test::ReadText(out.file("log.tsv")), "tick\tposition\trow\tstep\tframe_crc\tdac_crc\n") << what;
  }
}

}  // namespace
