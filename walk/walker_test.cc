/*
 * Tests the walker. MirrorDirectory is checked directly; the other tests run the engine over a
 * site tree in which every template prints RACINE, CHEMIN and CHEMINNIVEAU into a page named after
 * its directory. Further tests check the order in which files are copied, how symbolic link cycles
 * are handled, and how many files a walk counts, with and without recursion.
 */
#include "walk/walker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::EngineTest;

TEST(MirrorDirectory, LiesUnderTheSourceRootsOwnName) {
  RunState state;
  state.target_root = "/www";
  state.source_root = "/web/site";
  EXPECT_EQ(MirrorDirectory(state, "/web/site"), "/www/site");
  EXPECT_EQ(MirrorDirectory(state, "/web/site/img/gif"), "/www/site/img/gif");
  // A project at the top of the file system mirrors onto the target root.
  state.source_root = "";
  EXPECT_EQ(MirrorDirectory(state, ""), "/www");
  EXPECT_EQ(MirrorDirectory(state, "/img"), "/www/img");
}

// Every template prints the path variables of its directory.
class WalkerTest : public EngineTest {
 protected:
  void WriteTree(std::initializer_list<std::string> dirs) {
    // The LAN line gives each treated vars123.htm a page named vars_fr.htm in the mirror of its
    // directory.
    WriteProject({"CIB    " + tmp_.path() + "/www", "TRT    .htm", "LAN    fr:_fr"});
    for (const std::string& dir : dirs) {
      tmp_.Write("site/" + dir + "vars123.htm", "$$RACINE$$|$$CHEMIN$$|$$CHEMINNIVEAU$$\r\n");
    }
  }
  std::string Page(const std::string& dir) { return tmp_.Read("www/site/" + dir + "vars_fr.htm"); }
};

TEST_F(WalkerTest, PathVariablesFollowTheWalk) {
  WriteTree({"", "a/", "a/b/", "a/b/c/", "a/b/e/", "z/"});
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Page(""), "||0\r\n");
  EXPECT_EQ(Page("a/"), "../|a/|1\r\n");
  EXPECT_EQ(Page("a/b/"), "../../|a/b/|2\r\n");
  EXPECT_EQ(Page("a/b/c/"), "../../../|a/b/c/|3\r\n");
  EXPECT_EQ(Page("a/b/e/"), "../../../|a/b/e/|3\r\n");
  // z/ is back at level 1 with one "../", so the variables were put back after the a/ subtree.
  EXPECT_EQ(Page("z/"), "../|z/|1\r\n");
}

TEST_F(WalkerTest, FilesBeforeSubdirectoriesInSortedOrder) {
  WriteTree({});
  for (const char* name : {"b.txt", "A.txt", "a.txt", "_u.txt", ".h", "sub/x.txt", "Sub2/y.txt"}) {
    tmp_.Write(std::string("site/") + name, "");
  }
  tmp_.Write("site/.hidden/z.txt", "");
  tmp_.Write("site/empty/.keep", "");
  std::filesystem::remove(tmp_ / "site/empty/.keep");
  ASSERT_EQ(Run(), "");
  std::vector<std::string> copies;
  for (const std::string& line : ui_.status_lines) {
    // The substring skips the six-character tag, the temporary path and the six characters of
    // "/site/", which leaves the path relative to site.
    if (line.rfind("<CPY> ", 0) == 0) copies.push_back(line.substr(6 + tmp_.path().size() + 6));
  }
  // Names compare by their bytes with a-z taken as A-Z, so "_" comes after
  // the letters; equal names in that light go by their own bytes.
  EXPECT_THAT(copies, ElementsAre(".h", "A.txt", "a.txt", "b.txt", "map1.inc", "map2.inc",
                                  "site.mvf", "_u.txt", "sub/x.txt", "Sub2/y.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "www/site/empty"));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "www/site/.hidden"));
  EXPECT_EQ(engine_.state.total_count, 8);  // hidden directories are not counted
}

TEST_F(WalkerTest, ASymbolicLinkCycleIsNotEnteredAgain) {
  WriteTree({"", "a/"});
  // loop leads back to the walk's root, which is already an ancestor, so it is never entered.
  std::filesystem::create_directory_symlink(tmp_ / "site", tmp_ / "site/a/loop");
  std::filesystem::create_directory_symlink(tmp_ / "site/a", tmp_ / "site/link");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Page("a/"), "../|a/|1\r\n");
  EXPECT_EQ(Page("link/"), "../|link/|1\r\n");  // a link elsewhere is followed
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "www/site/a/loop"));
}

TEST_F(WalkerTest, WithoutRecursionOnlyTheDirectoryItself) {
  WriteTree({"", "a/"});
  engine_.state.Reset("g", "d");
  engine_.state.source_root = tmp_ / "site";
  CountTreeFiles(engine_, tmp_ / "site/", Recursion::kThisDirectory);
  EXPECT_EQ(engine_.state.total_count, 2);
  CountTreeFiles(engine_, tmp_ / "site", Recursion::kWholeTree);
  // CountTreeFiles adds and does not reset: the whole tree's three files join the two counted
  // before, giving 5.
  EXPECT_EQ(engine_.state.total_count, 5);
}

}  // namespace
}  // namespace morvane
