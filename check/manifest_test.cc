#include "check/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/memory_platform.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

TEST(Manifest, RoundTripsSortedEscapedPaths) {
  const std::string text = FormatManifest({"b.htm", "a/x%y.htm", "line\nbreak", "b.htm"});
  EXPECT_THAT(text, ::testing::StartsWith("morvane-manifest 1\na/x%25y.htm\nb.htm\nline%0Abreak\nend 3 "));
  EXPECT_THAT(ParseManifest(text).value(), ElementsAre("a/x%y.htm", "b.htm", "line\nbreak"));
  EXPECT_THAT(ParseManifest(FormatManifest({})).value(), ElementsAre());
}

TEST(Manifest, AManifestCutShortOrChangedIsNeverValid) {
  const std::string text = FormatManifest({"a.htm", "sub/b.htm", "c.css"});
  for (std::size_t size = 0; size < text.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ParseManifest(text.substr(0, size)), std::nullopt);
  }
  std::string changed = text;
  changed[changed.find("sub")] = 'S';
  EXPECT_EQ(ParseManifest(changed), std::nullopt);
  EXPECT_EQ(ParseManifest("morvane-manifest 2\nend 0 0000000000000000\n"), std::nullopt);
}

TEST(Manifest, PathsThatCouldLeaveTheMirrorMakeItInvalid) {
  for (const char* path : {"../x", "a/../../x", "/etc/passwd", "a//b", "./a", "a/", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ParseManifest(FormatManifest({path})), std::nullopt);
  }
}

TEST(Manifest, WriteReplacesAtOnceAndReadSaysWhyNothingCame) {
  MemoryPlatform fs;
  fs.AddDirectory("/t");
  ManifestProblem problem;
  EXPECT_EQ(ReadManifest(fs, "/t/m", problem), std::nullopt);
  EXPECT_EQ(problem, ManifestProblem::kMissing);
  ASSERT_EQ(WriteManifest(fs, "/t/m", {"a.htm"}), 0);
  EXPECT_THAT(ReadManifest(fs, "/t/m", problem).value(), ElementsAre("a.htm"));
  EXPECT_EQ(problem, ManifestProblem::kNone);
  EXPECT_THAT(fs.Tree("/t"), ::testing::SizeIs(1));  // no temporary file left
  fs.AddFile("/t/m", "morvane-manifest 1\na.htm\n");  // cut short by a crash
  EXPECT_EQ(ReadManifest(fs, "/t/m", problem), std::nullopt);
  EXPECT_EQ(problem, ManifestProblem::kInvalid);
  EXPECT_NE(WriteManifest(fs, "/missing/m", {"a.htm"}), 0);
}

}  // namespace
}  // namespace morvane
