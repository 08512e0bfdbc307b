// The installed tree and the package: `cmake --install` puts every file where
// a Linux system looks for it, the installed program finds its encoder
// module and the kit, the manual pages render, and the Debian package holds
// the same programs with dependencies on the libraries they link.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/options.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The tree `cmake --install` makes under a fresh prefix.
std::string Install(const test::ScratchDir& prefix) {
  test::RunResult run = test::Run({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  return prefix.path();
}

// The frame log of a headless run of `demo` on the fast kit data.
std::string FrameLogOf(const std::string& demo, const test::ScratchDir& out, const std::string& name) {
  test::RunResult run =
      test::Run({demo, "--headless", "-C", test::FastKitData(), "--frame-log", out.file(name), "--to", "700"});
  EXPECT_EQ(run.exitCode, 0) << demo << ": " << run.err;
  return test::ReadText(out.file(name));
}

}  // namespace

TEST(Install, PutsEveryFileWhereTheSystemLooksForIt) {
  test::ScratchDir prefix, out;
  const std::string root = Install(prefix);
  for (const char* file :
       {"bin/demo", "bin/datakit", "lib/demo/demo-video.so", "share/man/man6/demo.6.gz", "share/man/man6/datakit.6.gz",
        "share/applications/demo.desktop", "share/icons/hicolor/scalable/apps/demo.svg",
        "share/metainfo/demo.metainfo.xml", "share/doc/demo/copyright", "share/doc/demo/changelog.gz"}) {
    EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;
  }
  // The installed program writes a video through the module in lib/demo.
  test::RunResult video = test::Run({root + "/bin/demo", "--headless", "-C", test::FastKitData(), "--to", "140",
                                     "--video-out", out.file("show.mkv")});
  EXPECT_EQ(video.exitCode, 0) << video.err;
  EXPECT_GT(fs::file_size(out.file("show.mkv")), 10000u);
  // And shows what the build tree's program shows.
  EXPECT_EQ(FrameLogOf(root + "/bin/demo", out, "installed.tsv"), FrameLogOf(DEMO_BINARY, out, "built.tsv"));
  // The desktop entry starts the show on the default set in the data directory.
  std::string entry = test::ReadText(root + "/share/applications/demo.desktop");
  EXPECT_NE(entry.find("\nExec=demo --home-data\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nIcon=demo\n"), std::string::npos) << entry;
  // Both descriptions pass their validators (AppStream warns of an id that is
  // not a reverse domain name: this program has no domain to name).
  ASSERT_TRUE(test::Have("desktop-file-validate") && test::Have("appstreamcli"))
      << "scripts/bootstrap.sh installs desktop-file-utils and appstream";
  test::RunResult desktop = test::Run({"/usr/bin/desktop-file-validate", root + "/share/applications/demo.desktop"});
  EXPECT_EQ(desktop.exitCode, 0) << desktop.out << desktop.err;
  EXPECT_EQ(desktop.out + desktop.err, "");
  test::RunResult metainfo =
      test::Run({"/usr/bin/appstreamcli", "validate", "--no-net", root + "/share/metainfo/demo.metainfo.xml"});
  EXPECT_EQ(metainfo.out.find("E: "), std::string::npos) << metainfo.out;
  EXPECT_NE(metainfo.out.find("demo"), std::string::npos) << "it read the file: " << metainfo.out << metainfo.err;
}

// Each manual page renders without a warning, with its sections; demo's
// names every option the program takes.
TEST(Install, TheManualPagesRenderAndNameEveryOption) {
  if (!test::Have("man")) GTEST_SKIP() << "needs man";
  test::ScratchDir prefix;
  const std::string root = Install(prefix);
  for (const char* page : {"demo", "datakit"}) {
    test::RunResult run = test::Run(
        {"/usr/bin/env", "MANWIDTH=80", "man", "--warnings", "-l", root + "/share/man/man6/" + page + ".6.gz"});
    EXPECT_EQ(run.exitCode, 0) << page << ": " << run.err;
    EXPECT_EQ(run.err, "") << page;
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES"}) {
      EXPECT_NE(run.out.find(std::string("\n") + section + "\n"), std::string::npos) << page << ": " << section;
    }
    if (std::string(page) != "demo") continue;
    int count = 0;
    const OptionInfo* table = DEMO_OptionTable(&count);
    for (int i = 0; i < count; ++i) {
      // An option's entry: the option at the start of an indented line.
      const std::string name = table[i].name;
      bool found = false;
      for (const char* before : {"\n       ", "\n       -h, "}) {
        for (const char* after : {" ", ",", "\n"})
          found = found || run.out.find(before + name + after) != std::string::npos;
      }
      EXPECT_TRUE(found) << name << " is not in demo(6)";
    }
    for (const char* part : {"KEYS", "FILES"})
      EXPECT_NE(run.out.find(std::string("\n") + part + "\n"), std::string::npos);
  }
}

// The encoder module is looked up beside the program (a build tree), then in
// the installed tree's lib/demo; a module that is there but cannot load is
// named with the loader's reason, and where there is none both places are.
TEST(Install, TheEncoderModuleIsFoundWhereItLies) {
  struct Case {
    const char* module;  // where the module is put, relative to the tree; empty: nowhere
    bool broken;         // a file that is no module
    int exitCode;
    const char* inErr;  // with TREE for the tree's path
  } cases[] = {
      {"bin/demo-video.so", false, 0, ""},
      {"lib/demo/demo-video.so", false, 0, ""},
      {"", false, 1,
       "cannot load the video encoder TREE/bin/demo-video.so or TREE/bin/../lib/demo/demo-video.so: "
       "neither is there"},
      {"bin/demo-video.so", true, 1, "cannot load the video encoder TREE/bin/demo-video.so: "},
      {"lib/demo/demo-video.so", true, 1, "cannot load the video encoder TREE/bin/../lib/demo/demo-video.so: "},
  };
  const fs::path module = fs::path(DEMO_BINARY).parent_path() / "demo-video.so";
  for (const Case& c : cases) {
    test::ScratchDir tree, out;
    fs::create_directories(tree.file("bin"));
    fs::copy_file(DEMO_BINARY, tree.file("bin/demo"));
    if (c.module[0]) {
      fs::create_directories(fs::path(tree.file(c.module)).parent_path());
      if (c.broken) {
        test::WriteFile(tree.file(c.module), std::string("not a module"));
      } else {
        fs::copy_file(module, tree.file(c.module));
      }
    }
    test::RunResult run = test::Run({tree.file("bin/demo"), "--headless", "-C", test::FastKitData(), "--to", "70",
                                     "--video-out", out.file("show.mkv")});
    std::string expected = c.inErr;
    for (size_t at; (at = expected.find("TREE")) != std::string::npos;) expected.replace(at, 4, tree.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.module << ": " << run.err;
    EXPECT_NE(run.err.find(expected), std::string::npos) << c.module << ": " << run.err;
  }
}

// From the desktop menu (--home-data) the first start makes the default set
// in the user's data directory and says where; later starts play it as it is.
TEST(Install, TheMenusStartMakesTheDefaultSetOnce) {
  test::ScratchDir prefix, data;
  const std::string root = Install(prefix);
  const std::string set = data.path() + "/demo/data-set";
  auto start = [&] {
    return test::Run(
        {"/usr/bin/env", "XDG_DATA_HOME=" + data.path(), root + "/bin/demo", "--home-data", "--headless", "--to", "2"});
  };
  test::RunResult first = start();
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.err.find("demo: making the default data set in " + set + " (once)\n"), std::string::npos)
      << first.err;
  EXPECT_TRUE(fs::is_regular_file(set + "/SAD.XM"));
  // Nothing but the set is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path() + "/demo"), fs::directory_iterator()), 1);
  test::RunResult second = start();
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.err.find("making"), std::string::npos) << second.err;
  // A directory there that holds no set is the user's: it is named, not replaced.
  fs::remove(set + "/SAD.XM");
  test::RunResult third = start();
  EXPECT_EQ(third.exitCode, 1);
  EXPECT_NE(third.err.find(set + " holds no data set"), std::string::npos) << third.err;
  // And it names one set only.
  test::RunResult both = test::Run({root + "/bin/demo", "--home-data", "-C", data.path(), "--headless"});
  EXPECT_EQ(both.exitCode, 2);
}

// The Debian package: built by cpack with its dependencies from the linked
// libraries, without an error from lintian, and the programs it holds show
// what the build tree's show.
TEST(Install, TheDebianPackageHoldsAWorkingShow) {
#ifdef DEMO_SANITIZED
  // What is packaged is the default tree's program; a sanitizer's is never
  // shipped, and cpack and lintian take minutes over its larger binaries.
  GTEST_SKIP() << "the package is made and checked from the default tree";
#endif
  test::ScratchDir work, root, out;
  test::RunResult pack =
      test::Run({CPACK_COMMAND, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", work.path()});
  ASSERT_EQ(pack.exitCode, 0) << pack.out << pack.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(work.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty()) << pack.out;
  test::RunResult fields = test::Run({"/usr/bin/dpkg-deb", "-f", deb, "Depends"});
  for (const char* library : {"libsdl2", "libxmp", "libavcodec", "libpng16", "libc6"}) {
    EXPECT_NE(fields.out.find(library), std::string::npos) << fields.out;
  }
  ASSERT_TRUE(test::Have("lintian")) << "scripts/bootstrap.sh installs lintian";
  test::RunResult lint = test::Run({"/usr/bin/lintian", "--allow-root", deb});
  EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
  ASSERT_EQ(test::Run({"/usr/bin/dpkg-deb", "-x", deb, root.path()}).exitCode, 0);
  EXPECT_EQ(FrameLogOf(root.file("usr/bin/demo"), out, "packaged.tsv"), FrameLogOf(DEMO_BINARY, out, "built.tsv"));
}
