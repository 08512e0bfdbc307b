// The mesh reader's size limit seen from the show: a mesh file longer than
// 16 MiB is refused with the reader's message for a file it cannot open,
// before any of it is read, however large; one of exactly 16 MiB still loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine3d/mesh.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(MeshLimit, MeshLongerThanTheCapCannotBeOpened) {
  struct Case {
    uintmax_t size;
    bool refused;
  } cases[] = {{kMaxAscBytes + 1, true}, {uintmax_t{4} << 30, true}, {kMaxAscBytes, false}};
  for (const Case& c : cases) {
    test::ScratchDir dir;
    fs::copy(test::KitData(), dir.path(), fs::copy_options::recursive);
    // A sparse tail of zeros after the real mesh: costs no disk and, read
    // whole, 4 GiB of memory.
    fs::resize_file(dir.file("data/kugle.asc"), c.size);
    test::RunResult run = test::Run(
        {"/usr/bin/timeout", "-s", "KILL", "30", DEMO_BINARY, "--headless", "-C", dir.path(), "--keys", "1:x"});
    EXPECT_EQ(run.exitCode, 0) << c.size;
    EXPECT_EQ(run.out.find("Error opening file. 1\n") != std::string::npos, c.refused) << c.size << ": " << run.out;
  }
}

}  // namespace
