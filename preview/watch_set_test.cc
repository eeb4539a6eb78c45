#include "preview/watch_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

RunState StateAfterRun(const std::string& target, const std::string& info = "") {
  RunState state;
  state.source_root = "/w/site";
  state.target_root = target;
  state.info_file_name = info;
  return state;
}

TEST(WatchSet, ConcernsTheTreeAndItsFilesButNotWhatRunsWrite) {
  RunState state = StateAfterRun("/w/site/out", "journal.txt");
  state.includes = {{"MENU", "/w/site/menu.inc"},
                    {"PIED", "/w/shared/../common/pied.inc"},
                    {"MAP1", "/w/site/map1.inc"},
                    {"RIEN", ""}};
  const WatchSet set =
      WatchSetAfterRun("/w/site/site.mvf", state, InitialWatchSet("/w/site/site.mvf"));
  struct Case {
    const char* path;
    bool concerned;
  };
  const Case cases[] = {
      {"/w/site/site.mvf", true},
      {"/w/site/index_xx.htm", true},
      {"/w/site/news/2024/a_xx.htm", true},
      {"/w/site/news", true},
      {"/w/site/.htaccess", true},    // hidden files are copied
      {"/w/site/.git", true},         // the watcher passes over hidden directories
      {"/w/site/.git/index", false},  // nothing below a hidden directory
      {"/w/site/a/.svn/entries", false},
      {"/w/common/pied.inc", true},  // an include outside the tree
      {"/w/common/other.inc", false},
      {"/w/site/map1.inc", false},  // the run's own writes
      {"/w/site/map2.inc", false},
      {"/w/site/.map1.inc.morvane-a8Zk2Q", false},  // a new map before it takes its name
      {"/w/site/notes.morvane-2024.htm", true},
      {"/w/site/out", false},
      {"/w/site/out/journal.txt", false},
      {"/w/site/out/site/index_fr.htm", false},
      {"/w/site/outside.htm", true},  // a name that only begins like the target
      {"/w/sitemap.htm", false},
      {"/elsewhere/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(set.Concerns(c.path), c.concerned);
  }
}

TEST(WatchSet, IgnoresTheTargetOnlyInsideTheTree) {
  struct Case {
    const char* target;
    const char* info;
    std::vector<std::string> ignored_dirs;
    std::vector<std::string> ignored_files;
  };
  const std::vector<std::string> maps = {"/w/site/map1.inc", "/w/site/map2.inc"};
  const Case cases[] = {
      // Outside the tree: nothing to pass over.
      {"/w/www", "journal.txt", {}, {"/w/www/journal.txt"}},
      {"/w/site/../www", "", {}, {}},
      // The target root is the source root: only its mirror lies inside.
      {"/w/site", "journal.txt", {"/w/site/site"}, {"/w/site/journal.txt"}},
      // Inside the tree: the whole target root.
      {"/w/site/out", "log/journal.txt", {"/w/site/out"}, {"/w/site/out/log/journal.txt"}},
      // A target that holds the tree (a refused run) hides nothing.
      {"/w", "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const WatchSet set = WatchSetAfterRun("/w/site/site.mvf", StateAfterRun(c.target, c.info),
                                          InitialWatchSet("/w/site/site.mvf"));
    EXPECT_EQ(set.tree, "/w/site");
    EXPECT_EQ(set.ignored_dirs, c.ignored_dirs);
    std::vector<std::string> files = maps;
    files.insert(files.end(), c.ignored_files.begin(), c.ignored_files.end());
    EXPECT_EQ(set.ignored_files, files);
  }
}

TEST(WatchSet, ARunThatStoppedEarlyKeepsTheTargetOfTheRunBefore) {
  const WatchSet initial = InitialWatchSet("/w/site/site.mvf");
  EXPECT_EQ(initial.tree, "/w/site");
  EXPECT_THAT(initial.files, ElementsAre("/w/site/site.mvf"));
  EXPECT_THAT(initial.ignored_dirs, IsEmpty());
  const WatchSet built =
      WatchSetAfterRun("/w/site/site.mvf", StateAfterRun("/w/site/out", "j.txt"), initial);
  const WatchSet failed = WatchSetAfterRun("/w/site/site.mvf", StateAfterRun(""), built);
  EXPECT_THAT(failed.ignored_dirs, ElementsAre("/w/site/out"));
  EXPECT_THAT(failed.ignored_files,
              UnorderedElementsAre("/w/site/map1.inc", "/w/site/map2.inc", "/w/site/out/j.txt"));
}

TEST(WatchSet, AProjectAtTheRootWatchesFromTheRoot) {
  const WatchSet set = InitialWatchSet("/x.mvf");
  EXPECT_EQ(set.tree, "/");
  EXPECT_THAT(set.ignored_files, ElementsAre("/map1.inc", "/map2.inc"));
  EXPECT_TRUE(set.Concerns("/etc/site/a.htm"));
  EXPECT_FALSE(set.Concerns("/.cache/a"));
}

}  // namespace
}  // namespace morvane
