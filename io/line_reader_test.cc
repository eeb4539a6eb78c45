/*
 * Checks LineReader against each source the test parameter names: the POSIX world, the in-memory
 * world, and the in-memory world behind a FaultyPlatform that cuts reads short. Every case stores
 * its bytes as in.txt and reads it through TextFiles. The first test compares the lines returned;
 * the second watches two bytes and compares the marks with a plain search of each line.
 */
#include "io/line_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
    // Only kShortReads sets shortened reads; the other sources also read through faulty_, with no
    // faults set.
    if (GetParam() == Source::kShortReads) faulty_.ShortReads(7);
  }

  // Members are built in declaration order: faulty_ wraps world_'s platform and files_ reads
  // through faulty_, so world_ must come first and files_ last.
  std::unique_ptr<testing::World> world_;
  FaultyPlatform faulty_;
  TextFiles files_{faulty_};
};

TEST_P(LineReaderTest, EndsLinesAtCrLfCrAndLfAndStopsAtCtrlZ) {
  // The reader takes 64 KiB at a time; these lines reach across a block's end.
  const std::string block_less_one(64 * 1024 - 1, 'x');
  // 2^20 bytes, sixteen blocks, so this line is put together from many block reads.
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

TEST_P(LineReaderTest, MarksWhereTheWatchedBytesStand) {
  // Lines of every length around the sixteen bytes scanned at a time, short
  // files, and lines across a block's end, each checked against a plain
  // search of the line.
  const std::string block_less_three(64 * 1024 - 3, 'x');
  std::string varied;
  for (int length = 0; length < 40; ++length) {
    // The eleven-byte literal is split so that no hex escape swallows a following c, d or e. As 7
    // and 11 share no factor, successive i cycle through every byte; length 2, for example, gives
    // '$' then 'd'.
    for (int i = 0; i < length; ++i) varied += "ab$\xA3" "c$$\xA3\xA3" "de"[(i * 7 + length) % 11];
    // Line ends rotate with the length: CR LF, LF, CR. Length 0 gives an empty line ended by CR
    // LF.
    varied += length % 3 == 0 ? "\r\n" : length % 3 == 1 ? "\n" : "\r";
  }
  // In the Ctrl+Z case the $ past 0x1A must give no mark, since those bytes never form a line.
  const std::string cases[] = {
      "",
      "$",
      "a$b\xA3",
      "$\r\n\xA3$",
      "short $ line\x1A$ after",
      varied,
      block_less_three + "$\xA3$\xA3\r\n$x",
      block_less_three + "ab\r\n$\xA3",
      "$\xA3" + block_less_three + "$$$$\n\xA3",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.substr(0, 40));
    world_->AddFile("in.txt", bytes);
    std::unique_ptr<LineReader> reader = files_.OpenRead(world_->At("in.txt"));
    reader->WatchBytes('$', '\xA3');
    std::string_view line;
    // The view stays valid only until the next read, so the plain search below runs before the
    // loop reads again.
    while (reader->ReadLine(line)) {
      std::vector<std::uint32_t> want;
      for (std::size_t i = 0; i < line.size(); ++i) {
        // Built by scanning in order, so want is ascending, as marks() must be.
        if (line[i] == '$' || line[i] == '\xA3') want.push_back(static_cast<std::uint32_t>(i));
      }
      const std::span<const std::uint32_t> marks = reader->marks();
      EXPECT_EQ(std::vector<std::uint32_t>(marks.begin(), marks.end()), want)
          << "line " << reader->line_number();
    }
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
