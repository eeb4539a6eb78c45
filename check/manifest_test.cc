/*
 * Tests the manifest format end to end: round trips with escaping, rejection of any cut-short,
 * changed or escaping content, and replacement at once through MemoryPlatform. FaultyPlatform
 * wraps the memory one to read in short pieces and to make writes fail part-way, showing that
 * block-wise reads and writes match the in-memory functions and that a failed write keeps the old
 * file.
 */
#include "check/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/faulty_platform.h"
#include "platform/memory_platform.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

TEST(Manifest, RoundTripsSortedEscapedPaths) {
  // The repeated b.htm counts once, giving "end 3"; '%' is written as %25 and the newline as %0A,
  // and sorting puts "a/..." first.
  const std::string text = FormatManifest({"b.htm", "a/x%y.htm", "line\nbreak", "b.htm"});
  EXPECT_THAT(text, ::testing::StartsWith("morvane-manifest 1\na/x%25y.htm\nb.htm\nline%0Abreak\nend 3 "));
  EXPECT_THAT(ParseManifest(text).value(), ElementsAre("a/x%y.htm", "b.htm", "line\nbreak"));
  // An empty list is still a whole manifest: header and "end 0".
  EXPECT_THAT(ParseManifest(FormatManifest({})).value(), ElementsAre());
}

TEST(Manifest, AManifestCutShortOrChangedIsNeverValid) {
  const std::string text = FormatManifest({"a.htm", "sub/b.htm", "c.css"});
  // Every proper prefix, the empty one included, lacks a whole end line and is rejected.
  for (std::size_t size = 0; size < text.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(ParseManifest(text.substr(0, size)), std::nullopt);
  }
  std::string changed = text;
  // Changing one byte of a path leaves the count as it was, so only the hash catches it.
  changed[changed.find("sub")] = 'S';
  EXPECT_EQ(ParseManifest(changed), std::nullopt);
  // A version-2 header is rejected whatever the end line says.
  EXPECT_EQ(ParseManifest("morvane-manifest 2\nend 0 0000000000000000\n"), std::nullopt);
}

TEST(Manifest, PathsThatCouldLeaveTheMirrorMakeItInvalid) {
  // FormatManifest writes these paths as given; only reading rejects them.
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
  // A single entry shows the temporary file was renamed, not left behind.
  EXPECT_THAT(fs.Tree("/t"), ::testing::SizeIs(1));  // no temporary file left
  // A header and a path with no end line read as kInvalid, not as a one-path list.
  fs.AddFile("/t/m", "morvane-manifest 1\na.htm\n");  // cut short by a crash
  EXPECT_EQ(ReadManifest(fs, "/t/m", problem), std::nullopt);
  EXPECT_EQ(problem, ManifestProblem::kInvalid);
  // The temporary file cannot be created in a missing directory, so the error is returned.
  EXPECT_NE(WriteManifest(fs, "/missing/m", {"a.htm"}), 0);
}

TEST(Manifest, ReadAndWrittenInBlocksAsWhenWhole) {
  // More than one block of 64 KB, paths to escape among them.
  std::vector<std::string> paths;
  for (int i = 0; i < 5000; ++i) {
    // 5000 paths, each with '%' and a newline to escape, come to more than two 64 KB blocks.
    paths.push_back("section" + std::to_string(i % 7) + "/page%" + std::to_string(i) + "\n.htm");
  }
  const std::vector<std::string_view> views(paths.begin(), paths.end());
  const std::string text = FormatManifest(views);
  ASSERT_GT(text.size(), 2u * 65536);
  MemoryPlatform memory;
  memory.AddDirectory("/t");
  FaultyPlatform fs(memory);
  fs.ShortReads(1000);
  ASSERT_EQ(WriteManifest(fs, "/t/m", views), 0);
  // The bytes written a block at a time equal FormatManifest's text, so both hash the same bytes.
  EXPECT_EQ(memory.Tree("/t").at("m"), text);
  ManifestProblem problem;
  EXPECT_EQ(ReadManifest(fs, "/t/m", problem), ParseManifest(text));
  EXPECT_EQ(ReadManifest(fs, "/t/m", problem)->size(), paths.size());

  // Fed in two pieces cut anywhere, the bytes give the same paths; cut
  // short anywhere, none.
  const std::string small = FormatManifest({"a.htm", "b/%c.htm", "d.htm"});
  // Cuts include 0 and the full size, so one of the two Feed calls may be empty.
  for (std::size_t cut = 0; cut <= small.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<std::string> given;
    ManifestParser parser([&](const std::string& path) { given.push_back(path); });
    parser.Feed(std::string_view(small).substr(0, cut));
    parser.Feed(std::string_view(small).substr(cut));
    EXPECT_TRUE(parser.Finish());
    EXPECT_EQ(given, ParseManifest(small).value());
  }
}

TEST(Manifest, AWriteThatFailsLeavesTheOldManifestWhole) {
  MemoryPlatform memory;
  memory.AddDirectory("/t");
  FaultyPlatform fs(memory);
  ASSERT_EQ(WriteManifest(fs, "/t/m", {"old.htm"}), 0);
  const std::string old = memory.Tree("/t").at("m");
  // 20000 paths are enough bytes to pass the 100000-byte limit set below.
  std::vector<std::string> paths(20000, "");
  for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = "new" + std::to_string(i) + ".htm";
  fs.FailAfterBytes(100000);
  EXPECT_EQ(WriteManifest(fs, "/t/m", std::vector<std::string_view>(paths.begin(), paths.end())),
            ENOSPC);
  // Only the old manifest remains, byte for byte: no temporary file and no partial new one.
  EXPECT_EQ(memory.Tree("/t"), (std::map<std::string, std::string>{{"m", old}}));
}

}  // namespace
}  // namespace morvane
