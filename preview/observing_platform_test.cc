/*
 * Checks ObservingPlatform over the POSIX platform in a temporary directory: the page and copy
 * counts, and which of the files a run read were saved, replaced or removed afterwards.
 */
#include "preview/observing_platform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/posix_platform.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

class ObservingPlatformTest : public ::testing::Test {
 protected:
  void WritePage(const std::string& name, const std::string& line) {
    std::unique_ptr<LineWriter> page = observer_.OpenWrite(tmp_ / name, WriteMode::kPage);
    page->WriteLine(line);
    page->Close();
  }

  testing::TempDir tmp_;
  PosixPlatform posix_;
  // observer_ keeps a reference to posix_, so posix_ is declared, and built, first.
  ObservingPlatform observer_{posix_};
};

TEST_F(ObservingPlatformTest, CountsPagesWrittenAndUnchanged) {
  WritePage("a_fr.htm", "one");  // new
  WritePage("b_fr.htm", "one");  // new
  EXPECT_EQ(observer_.counts().pages_written, 2);
  EXPECT_EQ(observer_.counts().pages_unchanged, 0);
  // Forgets the first round, so the counts below are those of the second round alone.
  observer_.StartRun();
  WritePage("a_fr.htm", "one");  // the same bytes: kept
  WritePage("b_fr.htm", "two");  // replaced
  EXPECT_EQ(observer_.counts().pages_written, 1);
  EXPECT_EQ(observer_.counts().pages_unchanged, 1);
  EXPECT_EQ(tmp_.Read("b_fr.htm"), "two\r\n");
}

TEST_F(ObservingPlatformTest, AnAbandonedPageAndOtherFilesCountNothing) {
  // Never closed: the page writer counts only on Close, and a kCreate write is passed through
  // without being counted.
  observer_.OpenWrite(tmp_ / "a_fr.htm", WriteMode::kPage)->WriteLine("never closed");
  observer_.OpenWrite(tmp_ / "map1.inc", WriteMode::kCreate)->Close();
  EXPECT_EQ(observer_.counts().pages_written, 0);
  EXPECT_EQ(observer_.counts().pages_unchanged, 0);
  EXPECT_EQ(tmp_.Read("a_fr.htm"), "<missing>");
}

TEST_F(ObservingPlatformTest, CountsCopiesMade) {
  tmp_.Write("src/style.css", "body {}\n");
  tmp_.Write("out/.keep", "");
  EXPECT_TRUE(observer_.CopyInto(tmp_ / "src/style.css", tmp_ / "out").ok);
  EXPECT_FALSE(observer_.CopyInto(tmp_ / "src/missing.css", tmp_ / "out").ok);
  EXPECT_EQ(observer_.counts().files_copied, 1);
  EXPECT_EQ(tmp_.Read("out/style.css"), "body {}\n");
}

TEST_F(ObservingPlatformTest, TellsWhichFilesReadHaveChangedSince) {
  tmp_.Write("inc/kept.inc", "kept");
  tmp_.Write("inc/saved.inc", "old");
  tmp_.Write("inc/renamed.inc", "old");
  tmp_.Write("inc/removed.inc", "old");
  tmp_.Write("inc/unread.inc", "old");
  for (const char* name : {"kept.inc", "saved.inc", "renamed.inc", "removed.inc"}) {
    // Each file is opened under two spellings; the expectation lists each file once, under the
    // plain spelling, so both spellings share one record, taken at the first opening.
    observer_.OpenRead(tmp_ / "inc/../inc" + "/" + name);  // read as a project names it
    observer_.OpenRead(tmp_ / "inc" + "/" + name);         // and again
  }
  tmp_.Write("inc/saved.inc", "new bytes");
  // renamed.inc gets the same bytes and size, but as a new file renamed over the old one, so only
  // its identity as a different file marks it changed.
  tmp_.Write("inc/renamed.new", "old");
  std::filesystem::rename(tmp_ / "inc/renamed.new", tmp_ / "inc/renamed.inc");
  std::filesystem::remove(tmp_ / "inc/removed.inc");
  // unread.inc changes too, but it was never opened, so it is not reported.
  tmp_.Write("inc/unread.inc", "new bytes");
  const std::vector<std::string> all = {tmp_ / "inc/kept.inc", tmp_ / "inc/saved.inc",
                                        tmp_ / "inc/renamed.inc", tmp_ / "inc/removed.inc",
                                        tmp_ / "inc/unread.inc"};
  EXPECT_EQ(observer_.ChangedSinceRead(all),
            (std::vector<std::string>{tmp_ / "inc/saved.inc", tmp_ / "inc/renamed.inc",
                                      tmp_ / "inc/removed.inc"}));
  // StartRun drops every record, so nothing counts as changed any more.
  observer_.StartRun();
  EXPECT_TRUE(observer_.ChangedSinceRead(all).empty());
}

}  // namespace
}  // namespace morvane
