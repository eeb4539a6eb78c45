/*
 * Drives a RunObserver through real TextFiles on a temporary directory. The fixture makes the
 * observer the files' event sink, so page writes, copies and reads made through files_ reach it,
 * and the tests then check its counts and its record of files read.
 */
#include "preview/run_observer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/text_files.h"
#include "platform/posix_platform.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

class RunObserverTest : public ::testing::Test {
 protected:
  // Registered before any test body runs, so that no write or read made through files_ escapes the
  // observer.
  void SetUp() override { files_.SetEvents(&observer_); }

  void WritePage(const std::string& name, const std::string& line) {
    std::unique_ptr<LineWriter> page = files_.OpenWrite(tmp_ / name, WriteMode::kPage);
    page->WriteLine(line);
    page->Close();
  }

  testing::TempDir tmp_;
  PosixPlatform posix_;
  TextFiles files_{posix_};
  RunObserver observer_{posix_};
};

TEST_F(RunObserverTest, CountsPagesWrittenAndUnchangedAndCopiesMade) {
  WritePage("a_fr.htm", "one");  // new
  WritePage("b_fr.htm", "one");  // new
  // The test expects neither a page that was never closed nor a file opened with kCreate to be
  // counted.
  files_.OpenWrite(tmp_ / "c_fr.htm", WriteMode::kPage)->WriteLine("never closed");
  files_.OpenWrite(tmp_ / "map1.inc", WriteMode::kCreate)->Close();
  EXPECT_EQ(observer_.counts().pages_written, 2);
  EXPECT_EQ(observer_.counts().pages_unchanged, 0);
  EXPECT_EQ(observer_.counts().files_copied, 0);

  observer_.StartRun();
  WritePage("a_fr.htm", "one");  // the same bytes: kept
  WritePage("b_fr.htm", "two");  // replaced
  tmp_.Write("src/style.css", "body {}\n");
  EXPECT_EQ(files_.CopyInto(tmp_ / "src/style.css", tmp_.path()), std::nullopt);
  // A copy that fails leaves files_copied unchanged.
  EXPECT_NE(files_.CopyInto(tmp_ / "src/missing.css", tmp_.path()), std::nullopt);
  EXPECT_EQ(observer_.counts().pages_written, 1);
  EXPECT_EQ(observer_.counts().pages_unchanged, 1);
  EXPECT_EQ(observer_.counts().files_copied, 1);
  EXPECT_EQ(tmp_.Read("b_fr.htm"), "two\r\n");
}

TEST_F(RunObserverTest, TellsWhichFilesReadHaveChangedSince) {
  tmp_.Write("inc/kept.inc", "kept");
  tmp_.Write("inc/saved.inc", "old");
  tmp_.Write("inc/renamed.inc", "old");
  tmp_.Write("inc/removed.inc", "old");
  tmp_.Write("inc/unread.inc", "old");
  for (const char* name : {"kept.inc", "saved.inc", "renamed.inc", "removed.inc"}) {
    // The same file is read under two lexical paths. The observer keys reads by WatchPath, so both
    // end up as one entry, which keeps the status from the first read.
    files_.OpenRead(tmp_ / "inc/../inc" + "/" + name);  // read as a project names it
    files_.OpenRead(tmp_ / "inc" + "/" + name);         // and again
  }
  tmp_.Write("inc/saved.inc", "new bytes");
  tmp_.Write("inc/renamed.new", "old");
  // The rename keeps the same bytes under the name, yet the expected result counts the file as
  // changed.
  std::filesystem::rename(tmp_ / "inc/renamed.new", tmp_ / "inc/renamed.inc");
  std::filesystem::remove(tmp_ / "inc/removed.inc");
  tmp_.Write("inc/unread.inc", "new bytes");
  const std::vector<std::string> all = {tmp_ / "inc/kept.inc", tmp_ / "inc/saved.inc",
                                        tmp_ / "inc/renamed.inc", tmp_ / "inc/removed.inc",
                                        tmp_ / "inc/unread.inc"};
  // unread.inc changed but was never read, so it is left out; kept.inc is unchanged. Results
  // follow the order of the input paths.
  EXPECT_EQ(observer_.ChangedSinceRead(all),
            (std::vector<std::string>{tmp_ / "inc/saved.inc", tmp_ / "inc/renamed.inc",
                                      tmp_ / "inc/removed.inc"}));
  // StartRun forgets the reads, so nothing is reported afterwards.
  observer_.StartRun();
  EXPECT_TRUE(observer_.ChangedSinceRead(all).empty());
}

}  // namespace
}  // namespace morvane
