// docs/DATA.md lists every file of a data set, as the asset manifest has them.
#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "shell/manifest.h"
#include "support/test_support.h"

namespace {

// A stored name as the document writes it: the host's name in backticks.
std::string Quoted(const char* storedName) {
  std::string quoted(1, '`');
  quoted.append(FIL_HostName(storedName)).push_back('`');
  return quoted;
}

}  // namespace

TEST(DataDoc, ListsEveryFileOfTheManifest) {
  const std::string doc = test::ReadText(SOURCE_DIR "/docs/DATA.md");
  ASSERT_FALSE(doc.empty()) << "docs/DATA.md";
  int files = 0;
  for (const PictureAsset& picture : kPictureAssets) {
    ++files;
    // The flip-book's 25 pages are one row, from its first to its last.
    if (picture.pixels == PixelsTo::kFlipBook && picture.index != 0 && picture.index != 24) continue;
    EXPECT_NE(doc.find(Quoted(picture.storedName)), std::string::npos) << FIL_HostName(picture.storedName);
  }
  for (const MeshAsset& mesh : kMeshAssets) {
    ++files;
    EXPECT_NE(doc.find(Quoted(mesh.storedName)), std::string::npos) << FIL_HostName(mesh.storedName);
  }
  for (const char* other : {kMusicFile, kLightMapFile, kShadeTableFile, kAnimationFile}) {
    ++files;
    EXPECT_NE(doc.find(Quoted(other)), std::string::npos) << FIL_HostName(other);
  }
  EXPECT_NE(doc.find(std::to_string(files) + " files"), std::string::npos) << "the count, " << files;
}
