/*
 * Tests PackedPaths and PathPieces on paths that include NUL and high bytes and lengths needing
 * multi-byte counts. They check that reading from any start, truncating and then adding, and
 * lookups on a sorted list, including near misses, give back exactly what was added. For
 * PathPieces, duplicated and shuffled input spread across the 8192-path piece size must come back
 * sorted and once each. Dropping must touch only paths not yet sorted into a piece.
 */
#include "check/packed_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Paths as a site has them, with a few that no site has: every byte, and
// lengths that take two and three bytes to write.
std::vector<std::string> SomePaths(std::size_t count) {
  // The second 200-byte path shares all 200 bytes of the one before it, so its shared length is
  // written as 200.
  std::vector<std::string> paths = {"a",
                                    std::string("a\0b", 3),
                                    "a/\x80\xFF\x7F\x01",
                                    std::string(200, 'x'),
                                    std::string(200, 'x') + "y",
                                    std::string(20000, 'z')};
  for (std::size_t i = 0; paths.size() < count; ++i) {
    // Twenty articles share each section, so neighbours share long prefixes.
    paths.push_back("actualit\xE9s/section" + std::to_string(i / 20) + "/art" + std::to_string(i) +
                    (i % 2 ? "_fr.htm" : "_en.htm"));
  }
  return paths;
}

PackedPaths Packed(const std::vector<std::string>& paths) {
  PackedPaths packed;
  for (const std::string& path : paths) packed.Add(path);
  return packed;
}

TEST(PackedPaths, GivesBackWhatWasAddedFromAnyPathOn) {
  const std::vector<std::string> paths = SomePaths(100);
  PackedPaths packed = Packed(paths);
  EXPECT_EQ(packed.size(), paths.size());
  EXPECT_EQ(packed.ToVector(), paths);
  // These starts fall around the 16-path restart, and 100 and 200 start at or past the end, which
  // min clamps to an empty read.
  for (const std::size_t first : {0, 1, 15, 16, 17, 99, 100, 200}) {
    SCOPED_TRACE(first);
    std::vector<std::string> read;
    for (PackedPaths::Cursor cursor(packed, first); cursor.Next();) read.push_back(cursor.path());
    EXPECT_EQ(read, std::vector<std::string>(paths.begin() + std::min<std::size_t>(first, 100),
                                             paths.end()));
  }
  // Cut back, then added to again: the paths after the cut are the new ones.
  for (const std::size_t keep : {0, 1, 5, 16, 17, 33, 99}) {
    SCOPED_TRACE(keep);
    PackedPaths cut = packed;
    cut.Truncate(keep);
    EXPECT_EQ(cut.size(), keep);
    cut.Add("after");
    cut.Add("after/more");
    std::vector<std::string> expected(paths.begin(), paths.begin() + keep);
    expected.insert(expected.end(), {"after", "after/more"});
    EXPECT_EQ(cut.ToVector(), expected);
  }
}

TEST(PackedPaths, FindsEverySortedPathAndNothingBetween) {
  std::vector<std::string> paths = SomePaths(1000);
  std::sort(paths.begin(), paths.end());
  const PackedPaths packed = Packed(paths);
  for (const std::string& path : paths) {
    EXPECT_TRUE(packed.Contains(path)) << path;
    // Just below, between and above the paths of the list.
    EXPECT_FALSE(packed.Contains(path + std::string(1, '\0'))) << path;
    // The path with its last byte replaced by 0xFF.
    EXPECT_FALSE(packed.Contains(path.substr(0, path.size() - 1) + "\xFF")) << path;
  }
  // The last one is art20 of section 1 without its "_en.htm" suffix, so it is not in the list.
  for (const char* other : {"", "0", "\xFF", "a/", "actualit\xE9s/section1/art20"}) {
    EXPECT_FALSE(packed.Contains(other)) << other;
  }
  EXPECT_FALSE(PackedPaths().Contains(""));
}

TEST(PathPieces, SortsInPiecesWhatIsMoreThanOnePiece) {
  // 8192 and 8193 fall on each side of the piece size, and each path is added twice.
  for (const std::size_t count : {0, 1, 5, 8192, 8193, 30000}) {
    SCOPED_TRACE(count);
    std::vector<std::string> paths = SomePaths(count);
    paths.resize(count);
    // Each path twice, the copies far apart, in no order.
    std::vector<std::string> given = paths;
    given.insert(given.end(), paths.begin(), paths.end());
    std::shuffle(given.begin(), given.end(), std::mt19937(7));
    std::sort(paths.begin(), paths.end());
    PathPieces pieces;
    for (const std::string& path : given) {
      pieces.Add(path);
      pieces.Sort(false);
      // Sorting after each Add keeps the waiting paths below one piece.
      EXPECT_LT(pieces.waiting(), 8192u);
    }
    pieces.Sort(true);
    EXPECT_EQ(pieces.ToVector(), paths);
    for (const std::string& path : paths) ASSERT_TRUE(pieces.Contains(path)) << path;
    EXPECT_FALSE(pieces.Contains("actualit\xE9s/section1/art20"));
  }
}

TEST(PathPieces, DropsOnlyWaitingPaths) {
  PathPieces pieces;
  for (const char* path : {"b", "a", "c"}) pieces.Add(path);
  pieces.Sort(true);
  for (const char* path : {"e", "d", "f"}) pieces.Add(path);
  // Drops "d" and "f", the last two added, and leaves "e".
  pieces.DropWaiting(2);
  pieces.Add("a");  // already in a piece: given once
  pieces.DropWaiting(0);
  pieces.Sort(true);
  EXPECT_EQ(pieces.ToVector(), (std::vector<std::string>{"a", "b", "c", "e"}));
  pieces.DropWaiting(5);  // none waits
  EXPECT_EQ(pieces.ToVector().size(), 4u);
  EXPECT_TRUE(PathPieces().ToVector().empty());
}

}  // namespace
}  // namespace morvane
