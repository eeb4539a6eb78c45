#include "io/line_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "io/text_files.h"
#include "platform/faulty_platform.h"
#include "tests/platform_worlds.h"
#include "tests/text_file_checks.h"

namespace morvane {
namespace {

using testing::WorldKind;

using testing::ReadLines;

// Every platform, and the in-memory one with reads cut short, which the
// reader must put together again.
enum class Source { kPosix, kMemory, kShortReads };

class LineReaderTest : public ::testing::TestWithParam<Source> {
 protected:
  LineReaderTest()
      : world_(testing::MakeWorld(GetParam() == Source::kPosix ? WorldKind::kPosix
                                                               : WorldKind::kMemory)),
        faulty_(world_->platform()) {
    if (GetParam() == Source::kShortReads) faulty_.ShortReads(7);
  }

  std::unique_ptr<testing::World> world_;
  FaultyPlatform faulty_;
  TextFiles files_{faulty_};
};

TEST_P(LineReaderTest, EndsLinesAtCrLfCrAndLfAndStopsAtCtrlZ) {
  // The reader takes 64 KiB at a time; these lines reach across a block's end.
  const std::string block_less_one(64 * 1024 - 1, 'x');
  const std::string megabyte(1 << 20, 'm');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"no final line end", "a", {"a"}},
      {"CR LF", "a\r\n", {"a"}},
      {"empty line after CR LF", "a\r\n\r\n", {"a", ""}},
      {"mixed ends", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}},
      {"lone CR", "\r", {""}},
      {"LF CR is two ends", "\n\r", {"", ""}},
      {"blanks are kept", " x \t\r\n", {" x \t"}},
      {"NUL is a character", std::string("a\0b", 3), {std::string("a\0b", 3)}},
      {"Ctrl+Z ends the file",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"Ctrl+Z at a line start",
       "a\r\n\x1A"
       "b",
       {"a"}},
      {"Ctrl+Z alone", "\x1A", {}},
      {"CR LF cut by a block end", block_less_one + "\r\ny", {block_less_one, "y"}},
      {"CR CR at a block end", block_less_one + "\r\rz", {block_less_one, "", "z"}},
      {"line across a block end", block_less_one + "xx\ny", {block_less_one + "xx", "y"}},
      {"one megabyte line", megabyte + "\r\nend", {megabyte, "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_->AddFile("in.txt", c.bytes);
    EXPECT_EQ(ReadLines(files_, world_->At("in.txt")), c.want);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, LineReaderTest,
                         ::testing::Values(Source::kPosix, Source::kMemory, Source::kShortReads),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           switch (info.param) {
                             case Source::kPosix:
                               return "Posix";
                             case Source::kMemory:
                               return "Memory";
                             case Source::kShortReads:
                               return "ShortReads";
                           }
                           return "";
                         });

}  // namespace
}  // namespace morvane
