/*
 * Tests both watchers against one temporary tree: a site directory with a project file and a page,
 * a target directory "out" holding run output, a hidden ".git" directory, includes in a sibling
 * "common" directory, and a symbolic link to the target. SetUp builds the tree and the watch set,
 * then calls Watch once before any test touches the disk, so every change a test makes comes after
 * the first Watch. Each test then changes files and reads the changes back through Wait, with a
 * short settle and a long patience.
 */
#include "preview/watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/temp_dir.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

// Writes closer together than this come back from one Wait as one result.
constexpr milliseconds kSettle(20);
constexpr milliseconds kPatience(10000);  // only reached when a change is never seen

enum class Kind { kInotify, kPolling };

// Each test runs against both watchers.
class WatcherTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    // The read end goes to the watcher; a test ends a wait by writing to the write end.
    ASSERT_EQ(::pipe(wake_), 0);
    site_ = tmp_ / "site";
    fs::create_directories(site_ + "/sub");
    tmp_.Write("site/site.mvf", "CIB    out\r\n");
    tmp_.Write("site/index_xx.htm", "<p>1</p>\n");
    tmp_.Write("site/out/site/index_fr.htm", "<p>1</p>\n");
    tmp_.Write("site/.git/HEAD", "ref\n");
    tmp_.Write("common/menu.inc", "<ul></ul>\n");
    tmp_.Write("common/pied.inc", "pied\n");
    // The target reached through a link inside the tree is passed over too.
    fs::create_directory_symlink(site_ + "/out", site_ + "/link");
    // The target is ignored as a directory and the map files as files; the project file and an
    // include outside the tree are watched as single files.
    set_.tree = site_;
    set_.files = {site_ + "/site.mvf", tmp_ / "common/menu.inc"};
    set_.ignored_files = {site_ + "/map1.inc", site_ + "/map2.inc"};
    set_.ignored_dirs = {site_ + "/out"};
    if (GetParam() == Kind::kInotify) {
      std::string why;
      watcher_ = MakeInotifyWatcher(wake_[0], &why);
      ASSERT_NE(watcher_, nullptr) << why;
    } else {
      // An interval under kSettle lets several looks fall inside one settle period.
      watcher_ = MakePollingWatcher(wake_[0], milliseconds(10));
    }
    ASSERT_EQ(watcher_->Watch(set_), "");
  }
  void TearDown() override {
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  std::vector<std::string> NextChanges() { return watcher_->Wait(kSettle, kPatience).changed; }
  // The changes already made, without waiting for more.
  std::vector<std::string> PendingChanges() {
    // A zero timeout returns at once when nothing was seen; a change already seen still waits out
    // the settle time.
    return watcher_->Wait(kSettle, milliseconds(0)).changed;
  }

  testing::TempDir tmp_;
  std::string site_;
  WatchSet set_;
  int wake_[2] = {-1, -1};
  std::unique_ptr<Watcher> watcher_;
};

// Five saves, a new file and a removal in one burst give one sorted result with each path once;
// the second call shows nothing was left over.
TEST_P(WatcherTest, ABurstOfSavesComesAsOneChange) {
  for (int i = 0; i < 5; ++i)
    tmp_.Write("site/index_xx.htm", "<p>" + std::to_string(i * 100) + "</p>\n");
  tmp_.Write("site/sub/b_xx.htm", "b\n");
  fs::remove(site_ + "/site.mvf");
  EXPECT_THAT(NextChanges(),
              ElementsAre(site_ + "/index_xx.htm", site_ + "/site.mvf", site_ + "/sub/b_xx.htm"));
  EXPECT_THAT(PendingChanges(), IsEmpty());
}

// The sentinel is written last, so a first result holding only it shows that every earlier write,
// including one through the link into the target, was passed over.
TEST_P(WatcherTest, WhatRunsWriteAndHiddenDirectoriesAreNoChange) {
  tmp_.Write("site/map1.inc", "x\n");
  tmp_.Write("site/map2.inc", "x\n");
  tmp_.Write("site/out/site/index_fr.htm", "<p>2</p>\n");
  fs::create_directories(site_ + "/out/site/new");
  tmp_.Write("site/.git/HEAD", "other ref\n");
  fs::create_directories(site_ + "/.cache/deep");
  tmp_.Write("common/other.inc", "x\n");
  tmp_.Write("site/link/site/late.htm", "x\n");
  tmp_.Write("site/sub/sentinel.txt", "x\n");
  EXPECT_THAT(NextChanges(), ElementsAre(site_ + "/sub/sentinel.txt"));
}

// The first result may also name the nested directory, hence Contains; the second shows the new
// subdirectory is watched.
TEST_P(WatcherTest, ANewDirectoryIsFollowed) {
  fs::create_directories(site_ + "/news/2024");
  EXPECT_THAT(NextChanges(), ::testing::Contains(site_ + "/news"));
  tmp_.Write("site/news/2024/a_xx.htm", "a\n");
  EXPECT_THAT(NextChanges(), ElementsAre(site_ + "/news/2024/a_xx.htm"));
}

TEST_P(WatcherTest, AnIncludeOutsideTheTreeReplacedByARename) {
  tmp_.Write("common/menu.inc.tmp", "<ul><li>new</li></ul>\n");
  fs::rename(tmp_ / "common/menu.inc.tmp", tmp_ / "common/menu.inc");
  EXPECT_THAT(NextChanges(), ElementsAre(tmp_ / "common/menu.inc"));
}

// The write precedes the second Watch yet is reported; the include added by that call is watched
// from then on.
TEST_P(WatcherTest, AChangeMadeBetweenWaitsIsKeptAcrossANewSet) {
  // As during a run: the change comes, then the set after the run.
  tmp_.Write("site/index_xx.htm", "<p>changed</p>\n");
  set_.files.push_back(tmp_ / "common/pied.inc");
  ASSERT_EQ(watcher_->Watch(set_), "");
  EXPECT_THAT(NextChanges(), ElementsAre(site_ + "/index_xx.htm"));
  tmp_.Write("common/pied.inc", "pied 2\n");
  EXPECT_THAT(NextChanges(), ElementsAre(tmp_ / "common/pied.inc"));
}

TEST_P(WatcherTest, TheWakeDescriptorEndsAWait) {
  // Written before the wait, so a wait with no timeout returns at once.
  ASSERT_EQ(::write(wake_[1], "!", 1), 1);
  const WaitResult result = watcher_->Wait(kSettle, std::nullopt);
  EXPECT_TRUE(result.woken);
  EXPECT_THAT(result.changed, IsEmpty());
}

// The failure text names the missing tree.
TEST_P(WatcherTest, AMissingSourceRootCannotBeWatched) {
  set_.tree = tmp_ / "nowhere";
  EXPECT_THAT(watcher_->Watch(set_), ::testing::HasSubstr(tmp_ / "nowhere"));
}

INSTANTIATE_TEST_SUITE_P(Both, WatcherTest, ::testing::Values(Kind::kInotify, Kind::kPolling),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::kInotify ? "Inotify" : "Polling";
                         });

}  // namespace
}  // namespace morvane
