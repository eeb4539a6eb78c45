#include "io/read_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "io/text_files.h"
#include "platform/memory_platform.h"
#include "tests/text_file_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::ErrorOf;
using testing::ReadLines;
using testing::WriteLines;

constexpr std::int64_t kMillisecond = 1000000;
constexpr std::int64_t kSecond = 1000 * kMillisecond;

TEST(ReadCacheSettled, WaitsForTheFileSystemsTimeStepToPass) {
  struct Case {
    const char* name;
    FileTime changed;    // the file's times
    std::int64_t after;  // nanoseconds from them to the clock's time
    bool settled;
  };
  const Case cases[] = {
      // Fine times: a tenth of a second covers the lag of file times.
      {"fine, just changed", {100, 123456789}, 50 * kMillisecond, false},
      {"fine, a tenth later", {100, 123456789}, 100 * kMillisecond + 1, true},
      // Times in whole seconds may come from a file system that keeps only
      // seconds: a change in the same second would carry the same time.
      {"whole second, half a second later", {101, 0}, 500 * kMillisecond, false},
      {"whole second, a second later", {101, 0}, kSecond + 1, true},
      // Even seconds may come from one that keeps two seconds.
      {"even second, a second and a half later", {100, 0}, 1500 * kMillisecond, false},
      {"even second, two seconds later", {100, 0}, 2 * kSecond + 1, true},
      // Hundredths of a second, as some keep.
      {"hundredths, just changed", {100, 10 * kMillisecond}, 50 * kMillisecond, false},
      {"hundredths, a tenth later", {100, 10 * kMillisecond}, 100 * kMillisecond + 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileStatus status;
    status.changed = status.modified = c.changed;
    const std::int64_t now = c.changed.seconds * kSecond + c.changed.nanoseconds + c.after;
    const FileTime clock{now / kSecond, static_cast<std::int32_t>(now % kSecond)};
    EXPECT_EQ(ReadCache::Settled(status, clock), c.settled);
    // Both times must have settled.
    FileStatus fresh_data = status;
    fresh_data.modified = clock;
    EXPECT_FALSE(ReadCache::Settled(fresh_data, clock));
  }
}

// The cache on the in-memory platform, whose clock moves only when told, so
// a test knows when a file is kept and proves it by the opens it counts.
class ReadCacheTest : public ::testing::Test {
 protected:
  std::vector<std::string> Lines() { return ReadLines(files_, kPath); }
  // Reads the file three times. A file read again is kept from its second
  // reading on when it has settled, and the third reading then opens
  // nothing: `kept` tells whether that must happen, when it matters.
  void ReadThrice(const std::vector<std::string>& want, std::optional<bool> kept) {
    for (int i = 0; i < 3; ++i) {
      const int opens = platform_.input_opens();
      EXPECT_EQ(Lines(), want);
      if (i == 2 && kept) {
        EXPECT_EQ(platform_.input_opens() == opens, *kept);
      }
    }
  }

  static constexpr char kPath[] = "/site/menu.inc";
  MemoryPlatform platform_;
  TextFiles files_{platform_};
};

TEST_F(ReadCacheTest, ReadingAgainSeesEveryChange) {
  // Each text is written, left to settle, read until it is kept, then
  // changed: the next reading must see the change, even one that keeps the
  // size and comes within the same second.
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\r\n", {"one"}},
      {"owt\r\n", {"owt"}},  // the same size
      {"two\r\n", {"two"}},  // the same size again
      {"two\r\nx", {"two", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform_.AddFile(kPath, c.text);
    platform_.AdvanceClock(3 * kSecond);
    ReadThrice(c.lines, true);
  }
  // Written through the files themselves.
  WriteLines(files_, kPath, WriteMode::kCreate, {"new"});
  EXPECT_THAT(Lines(), ElementsAre("new"));
  platform_.AdvanceClock(3 * kSecond);
  ReadThrice({"new"}, true);
  WriteLines(files_, kPath, WriteMode::kAppend, {"end"});
  EXPECT_THAT(Lines(), ElementsAre("new", "end"));
  // Gone, then a directory of that name.
  platform_.AdvanceClock(3 * kSecond);
  ReadThrice({"new", "end"}, true);
  platform_.RemoveAll(kPath);
  EXPECT_EQ(ErrorOf([&] { files_.OpenRead(kPath); }), kErrFileNotFound);
  platform_.AddDirectory(kPath);
  EXPECT_EQ(ErrorOf([&] { files_.OpenRead(kPath); }), kErrAccessDenied);
}

TEST_F(ReadCacheTest, SameSizeEditInTheSameTimeStepIsNeverServedStale) {
  // On file systems whose times are coarse, an edit that keeps the size
  // within the same step of their times leaves the status as it was. The
  // file must then not have been kept: at every point of the step, with
  // every resolution, the edit is seen.
  for (const std::int64_t resolution : {std::int64_t{1}, kSecond, 2 * kSecond}) {
    for (std::int64_t offset = 0; offset < 2 * kSecond; offset += 100 * kMillisecond) {
      SCOPED_TRACE("resolution " + std::to_string(resolution) + " ns, written at +" +
                   std::to_string(offset / kMillisecond) + " ms");
      platform_.SetTimeResolution(resolution);
      platform_.SetClock({1000, 0});
      // Fine times have a fraction, as real ones do.
      platform_.AdvanceClock(offset + 7 * kMillisecond + 123);
      platform_.AddFile(kPath, "old\r\n");
      platform_.AdvanceClock(150 * kMillisecond);
      // Fine times let the file be kept at once; coarse ones may not.
      ReadThrice({"old"}, resolution == 1 ? std::optional<bool>(true) : std::nullopt);
      platform_.AdvanceClock(10 * kMillisecond);
      platform_.AddFile(kPath, "new\r\n");
      EXPECT_THAT(Lines(), ElementsAre("new"));
    }
  }
}

TEST_F(ReadCacheTest, OnlySmallFilesAreKept) {
  const std::string big(70000, 'b');
  platform_.AddFile(kPath, big);
  platform_.AdvanceClock(3 * kSecond);
  ReadThrice({big}, false);
}

}  // namespace
}  // namespace morvane
