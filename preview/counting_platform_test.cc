/*
 * Checks CountingPlatform over the POSIX platform in a temporary directory: closed pages count as
 * written or unchanged, a page left open and a non-page write count nothing, and only copies that
 * succeed are counted.
 */
#include "preview/counting_platform.h"

#include <gtest/gtest.h>

#include "platform/posix_platform.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

class CountingPlatformTest : public ::testing::Test {
 protected:
  void WritePage(const std::string& name, const std::string& line) {
    std::unique_ptr<LineWriter> page = counting_.OpenWrite(tmp_ / name, WriteMode::kPage);
    page->WriteLine(line);
    page->Close();
  }

  testing::TempDir tmp_;
  PosixPlatform posix_;
  // Declared after posix_, so posix_ is already built when it is handed to counting_'s
  // constructor.
  CountingPlatform counting_{posix_};
};

TEST_F(CountingPlatformTest, CountsPagesWrittenAndUnchanged) {
  WritePage("a_fr.htm", "one");  // new
  WritePage("b_fr.htm", "one");  // new
  EXPECT_EQ(counting_.counts().pages_written, 2);
  EXPECT_EQ(counting_.counts().pages_unchanged, 0);
  // Zeroes the counts so that the second round is counted alone.
  counting_.ResetCounts();
  WritePage("a_fr.htm", "one");  // the same bytes: kept
  WritePage("b_fr.htm", "two");  // replaced
  // a_fr.htm got the bytes it already had and counts unchanged; b_fr.htm got new bytes and counts
  // written.
  EXPECT_EQ(counting_.counts().pages_written, 1);
  EXPECT_EQ(counting_.counts().pages_unchanged, 1);
  EXPECT_EQ(tmp_.Read("b_fr.htm"), "two\r\n");
}

TEST_F(CountingPlatformTest, AnAbandonedPageAndOtherFilesCountNothing) {
  counting_.OpenWrite(tmp_ / "a_fr.htm", WriteMode::kPage)->WriteLine("never closed");
  counting_.OpenWrite(tmp_ / "map1.inc", WriteMode::kCreate)->Close();
  EXPECT_EQ(counting_.counts().pages_written, 0);
  EXPECT_EQ(counting_.counts().pages_unchanged, 0);
  EXPECT_EQ(tmp_.Read("a_fr.htm"), "<missing>");
}

TEST_F(CountingPlatformTest, CountsCopiesMade) {
  tmp_.Write("src/style.css", "body {}\n");
  tmp_.Write("out/.keep", "");
  EXPECT_TRUE(counting_.CopyInto(tmp_ / "src/style.css", tmp_ / "out").ok);
  // A missing source fails and adds nothing to files_copied.
  EXPECT_FALSE(counting_.CopyInto(tmp_ / "src/missing.css", tmp_ / "out").ok);
  EXPECT_EQ(counting_.counts().files_copied, 1);
  EXPECT_EQ(tmp_.Read("out/style.css"), "body {}\n");
}

}  // namespace
}  // namespace morvane
