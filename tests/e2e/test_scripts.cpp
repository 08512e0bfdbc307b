// The set-up scripts, where they can fail: bootstrap tries a failed apt step
// again and, when it still fails, shows apt's own words and fails itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

TEST(Bootstrap, RetriesAFailedAptStepThenShowsAptsError) {
  if (getuid() != 0) GTEST_SKIP() << "as another user bootstrap goes through sudo";
  test::ScratchDir fake;
  // Every package missing, and an apt-get that always fails as a busy mirror would.
  test::WriteFile(fake.file("dpkg-query"), std::string("#!/bin/sh\nexit 1\n"));
  test::WriteFile(fake.file("apt-get"), "#!/bin/sh\necho \"$*\" >>'" + fake.file("calls") +
                                            "'\necho 'E: Failed to fetch http://deb.debian.org/debian/dists/x 503'\n"
                                            "exit 100\n");
  for (const char* tool : {"dpkg-query", "apt-get"}) {
    ASSERT_EQ(test::Run({"/bin/chmod", "+x", fake.file(tool)}).exitCode, 0);
  }
  test::RunResult run = test::Run({"/usr/bin/env", "PATH=" + fake.path() + ":/usr/bin:/bin", "DEMO_APT_RETRY_SECONDS=0",
                                   "bash", SOURCE_DIR "/scripts/bootstrap.sh"});
  EXPECT_NE(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("failed (attempt 2 of 3)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("failed three times; apt said:\nE: Failed to fetch"), std::string::npos) << run.err;
  // The first step (update) was tried three times, and nothing after it ran.
  const std::string update = "-o DPkg::Lock::Timeout=600 update -qq\n";  // waits for another apt run
  EXPECT_EQ(test::ReadText(fake.file("calls")), update + update + update);
}
