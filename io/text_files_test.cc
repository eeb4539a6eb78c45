/*
 * Tests TextFiles on both the POSIX and memory worlds: error texts for failed openings, CR LF
 * endings, fresh files replacing links, full disks, pages kept or replaced by their bytes, copies
 * that keep data, mode and time, and temporary names cut to the system's limit. A second fixture
 * checks what only real POSIX files show, and a last test records the events told.
 */
#include "io/text_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/messages.h"
#include "io/temporary_file.h"
#include "platform/faulty_platform.h"
#include "platform/memory_platform.h"
#include "tests/platform_worlds.h"
#include "tests/text_file_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::ErrorOf;
using testing::ReadLines;
using testing::WorldKind;
using testing::WriteLines;

// Each test runs once per world kind. At turns a name below the world's root into the platform's
// path, and Lines and Write go through files_.
class TextFilesTest : public testing::WorldTest {
 protected:
  std::string At(const std::string& relative) const { return world_->At(relative); }
  std::vector<std::string> Lines(const std::string& relative) {
    return ReadLines(files_, At(relative));
  }
  void Write(const std::string& relative, WriteMode mode, const std::vector<std::string>& lines) {
    WriteLines(files_, At(relative), mode, lines);
  }

  TextFiles files_{world_->platform()};
};

TEST_P(TextFilesTest, OpeningForReadingReportsWhyItFailed) {
  world_->AddFile("file", "x");
  world_->AddDirectory("dir");
  struct Case {
    const char* path;
    std::string want;
  };
  // "missing/file.txt" has no directory, so ErrorText turns ENOENT into a bad file name.
  // "file/below" passes through a plain file and gives the same text, and a directory cannot be
  // opened to read.
  const Case cases[] = {
      {"missing.txt", kErrFileNotFound},
      {"missing/file.txt", kErrBadFileName},
      {"file/below", kErrBadFileName},
      {"dir", kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { files_.OpenRead(At(c.path)); }), c.want);
  }
}

TEST_P(TextFilesTest, WriterEndsEveryLineWithCrLf) {
  // A line of 100000 bytes checks that lines far longer than the others reach the file whole.
  const std::string long_line(100000, 'w');
  Write("out.txt", WriteMode::kCreate, {"a", "", "\xE9t\xE9", long_line});
  // The lines' bytes go to the file as they are.
  EXPECT_EQ(world_->Read("out.txt"), "a\r\n\r\n\xE9t\xE9\r\n" + long_line + "\r\n");

  // kCreate empties the file, so the four earlier lines are gone; kAppend then adds after "new".
  Write("out.txt", WriteMode::kCreate, {"new"});
  EXPECT_EQ(world_->Read("out.txt"), "new\r\n");
  Write("out.txt", WriteMode::kAppend, {"more"});
  EXPECT_EQ(world_->Read("out.txt"), "new\r\nmore\r\n");
}

TEST_P(TextFilesTest, OpeningForWritingReportsWhyItFailed) {
  world_->AddDirectory("dir");
  struct Case {
    const char* path;
    WriteMode mode;
    std::string want;
  };
  const Case cases[] = {
      {"missing.txt", WriteMode::kAppend, kErrFileNotFound},
      {"missing/file.txt", WriteMode::kAppend, kErrBadFileName},
      {"missing/file.txt", WriteMode::kCreate, kErrBadFileName},
      {"missing/page.htm", WriteMode::kPage, kErrBadFileName},
      {"dir", WriteMode::kCreate, kErrAccessDenied},
      {"dir", WriteMode::kAppend, kErrAccessDenied},
      {"dir", WriteMode::kPage, kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
    EXPECT_EQ(ErrorOf([&] { files_.OpenWrite(At(c.path), c.mode); }), c.want);
  }
  EXPECT_THAT(world_->Names(""), ElementsAre("dir"));
  EXPECT_THAT(world_->Names("dir"), ElementsAre());
}

TEST_P(TextFilesTest, FreshFileTakesTheNamesPlaceAtOnce) {
  world_->AddFile("outside", "keep me");
  world_->AddLink("link.inc", "outside");
  world_->AddLink("nowhere.inc", "new");
  world_->AddFile("old.inc", "old bytes");
  world_->SetPermissions("old.inc", 0600);
  // link.inc points at a file, nowhere.inc at a name that does not exist, old.inc is a plain file
  // of mode 0600, and new.inc is absent. Each must end up a plain file holding the entry.
  for (const char* name : {"link.inc", "nowhere.inc", "old.inc", "new.inc"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<LineWriter> writer = files_.OpenWrite(At(name), WriteMode::kFresh);
    // Empty, in place, before a line is written.
    EXPECT_EQ(world_->Read(name), "");
    writer->WriteLine("entry");
    writer->Close();
    EXPECT_EQ(world_->Read(name), "entry\r\n");
    EXPECT_FALSE(world_->platform().Status(At(name))->is_link);
  }
  // The link's target is untouched, and the dangling link made no file "new", as the list of names
  // below shows.
  EXPECT_EQ(world_->Read("outside"), "keep me");
  // old.inc, once 0600, now has the same mode as a file made new, so the old mode is not carried
  // over.
  EXPECT_EQ(world_->platform().Status(At("old.inc"))->permissions,
            world_->platform().Status(At("new.inc"))->permissions);
  world_->AddDirectory("dir");
  // Replacing a directory is refused, and a missing directory gives a bad file name. Neither
  // leaves a temporary in the list of names.
  EXPECT_EQ(ErrorOf([&] { files_.OpenWrite(At("dir"), WriteMode::kFresh); }), kErrAccessDenied);
  EXPECT_EQ(ErrorOf([&] { files_.OpenWrite(At("missing/m.inc"), WriteMode::kFresh); }),
            kErrBadFileName);
  EXPECT_THAT(world_->Names(""), ElementsAre("dir", "link.inc", "new.inc", "nowhere.inc",
                                             "old.inc", "outside"));
}

TEST_P(TextFilesTest, FullDiskIsReportedAtTheLatestAtClose) {
  FaultyPlatform faulty(world_->platform());
  TextFiles files(faulty);
  // faulty wraps the world's platform and is expected to fail writes as a full disk. The short
  // line may wait in the writer, so the failure must show by Close at the latest.
  faulty.FailAfterBytes(0);
  std::unique_ptr<LineWriter> writer = files.OpenWrite(At("full.txt"), WriteMode::kCreate);
  writer->WriteLine("short");
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);
  // A failed file never turns into a closed one.
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);

  // A line of 200000 bytes cannot wait for Close: WriteLine itself must throw, and the next line
  // throws too.
  writer = files.OpenWrite(At("full.txt"), WriteMode::kAppend);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine(std::string(200000, 'x')); }), kErrDiskFull);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine("next"); }), kErrDiskFull);
}

TEST_P(TextFilesTest, PageIsReplacedOnlyWhenItsBytesChange) {
  const std::string big(200000, 'b');
  struct Case {
    const char* name;
    std::string old_bytes;
    std::vector<std::string> lines;
    bool replaced;
  };
  // Each case starts from old_bytes with a set modification time, and replaced is judged by
  // whether that time changed after writing lines.
  const Case cases[] = {
      {"same bytes", "abc\r\n", {"abc"}, false},
      {"same size, other bytes", "abc\r\n", {"abd"}, true},
      {"longer", "abc\r\n", {"abc", ""}, true},
      {"shorter", "abc\r\n\r\n", {"abc"}, true},
      {"big, same bytes", big + "\r\n", {big}, false},
      {"big, last byte differs", big + "\r\n", {big.substr(1) + "c"}, true},
      // Pages of many blocks whose start is the old page's: the equal start
      // is carried over, the rest written after it.
      {"big, a byte in the middle differs",
       big + "\r\n",
       {big.substr(0, 100000) + "m" + big.substr(100001)},
       true},
      {"big, longer by some lines", big + "\r\n", {big, "more", big}, true},
      {"big, shorter", big + "\r\n" + big + "\r\n", {big}, true},
      {"many short lines, same bytes",
       std::string(30000, 's') + "\r\n",
       {std::string(30000, 's')},
       false},
      {"old page empty, new one too", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world_->AddFile("page.htm", c.old_bytes);
    world_->SetModTime("page.htm", {1000000000, 5});
    Write("page.htm", WriteMode::kPage, c.lines);

    std::string want;
    for (const std::string& line : c.lines) want += line + "\r\n";
    EXPECT_EQ(world_->Read("page.htm"), want);
    EXPECT_EQ(world_->platform().ModTime(At("page.htm")) != FileTime({1000000000, 5}), c.replaced);
    EXPECT_THAT(world_->Names(""), ElementsAre("page.htm"));
  }
}

TEST_P(TextFilesTest, PageNotClosedLeavesTheOldPageWhole) {
  world_->AddFile("old.htm", "old\r\n");
  {
    std::unique_ptr<LineWriter> writer = files_.OpenWrite(At("old.htm"), WriteMode::kPage);
    writer->WriteLine(std::string(300000, 'n'));  // reaches the disk before the end
    std::unique_ptr<LineWriter> fresh = files_.OpenWrite(At("new.htm"), WriteMode::kPage);
    fresh->WriteLine("new");
  }
  // Dropping the unclosed writers keeps the old page and leaves no trace of either writing;
  // new.htm never appears.
  EXPECT_EQ(world_->Read("old.htm"), "old\r\n");
  EXPECT_THAT(world_->Names(""), ElementsAre("old.htm"));
}

TEST_P(TextFilesTest, CopyKeepsDataModeAndTimeAndReplacesTheOldFile) {
  // The data holds a NUL, CR LF, 0x1A and 300000 bytes of 0xFF, so any text handling of the copy
  // would show.
  const std::string data = std::string("GIF\0\r\n\x1A", 7) + std::string(300000, '\xFF');
  world_->AddFile("src/Ic\xF4ne.gif", data);
  world_->SetPermissions("src/Ic\xF4ne.gif", 0640);
  world_->SetModTime("src/Ic\xF4ne.gif", {1234567890, 123456789});
  // An older target of mode 0600 is there to be replaced. After the copy it has the source's 0640
  // and its time to the nanosecond.
  world_->AddFile("out/Ic\xF4ne.gif", "old");
  world_->SetPermissions("out/Ic\xF4ne.gif", 0600);

  EXPECT_EQ(files_.CopyInto(At("src/Ic\xF4ne.gif"), At("out")), std::nullopt);
  EXPECT_EQ(world_->Read("out/Ic\xF4ne.gif"), data);
  EXPECT_EQ(world_->platform().Status(At("out/Ic\xF4ne.gif"))->permissions, 0640u);
  EXPECT_EQ(world_->platform().ModTime(At("out/Ic\xF4ne.gif")), (FileTime{1234567890, 123456789}));
  EXPECT_THAT(world_->Names("out"), ElementsAre("Ic\xF4ne.gif"));
}

TEST_P(TextFilesTest, FailedCopyGivesTheReasonAndLeavesNothing) {
  world_->AddFile("src/a.gif", "new");
  // out/a.gif is a directory holding a file, so copying a.gif into out meets a directory at the
  // target.
  world_->AddFile("out/a.gif/inside", "kept");
  struct Case {
    const char* file;
    const char* dir;
    std::string want;
  };
  // With dir "missing", CopyInto fails to open the directory and places the error at
  // missing/a.gif, whose directory is absent: a bad file name.
  const Case cases[] = {
      {"src/a.gif", "missing", kErrBadFileName},
      {"src/missing.gif", "out", kErrFileNotFound},
      {"src/a.gif", "out", kErrAccessDenied},  // the target is a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " into " + c.dir);
    EXPECT_EQ(files_.CopyInto(At(c.file), At(c.dir)), c.want);
    EXPECT_THAT(world_->Names(""), ElementsAre("out", "src"));
    EXPECT_THAT(world_->Names("out"), ElementsAre("a.gif"));
    EXPECT_EQ(world_->Read("out/a.gif/inside"), "kept");
  }
}

TEST_P(TextFilesTest, LongNamesGetTemporaryNamesTheSystemTakes) {
  // 120 characters of two UTF-8 bytes each: 240 bytes on disk, near the
  // limit of 255, so the temporary name must cut the name short.
  const std::string name = std::string(120, '\xE9') + ".htm";
  world_->AddFile("src/" + name, "x");
  // The name is 244 bytes on disk. An uncut temporary would be 1 + 244 + 9 + 6 = 260 bytes, over
  // 255; with the name cut at 200 bytes it is 216.
  EXPECT_EQ(files_.CopyInto(At("src/" + name), At("")), std::nullopt);
  Write(name, WriteMode::kPage, {"page"});
  EXPECT_EQ(world_->Read(name), "page\r\n");
  EXPECT_THAT(world_->Names(""), ElementsAre("src", name));
}

TEST_P(TextFilesTest, InAUtf8ProjectTemporaryNamesAreCutBetweenCharacters) {
  world_->platform().SetTextEncoding(TextEncoding::kUtf8);
  // 82 characters of three bytes each: the name must be cut, and never in
  // the middle of one of them.
  std::string name;
  // This gives 82 × 3 = 246 bytes, and 250 with ".htm". TemporaryStem keeps 66 whole characters
  // (198 bytes), since a 67th would pass 200, so the name is 1 + 198 + 9 + 6 = 214 bytes.
  for (int i = 0; i < 82; ++i) name += "\xE6\x97\xA5";
  name += ".htm";
  std::string temporary;
  Opened<OutputFile> opened = CreateTemporary(world_->platform(), At(name), temporary);
  ASSERT_EQ(opened.error, 0);
  EXPECT_TRUE(IsValidUtf8(temporary)) << EscapeInvalidUtf8(temporary);
  EXPECT_LT(temporary.size() - At("").size(), 255u);
  EXPECT_EQ(opened.file->Close(), 0);
  world_->platform().Remove(temporary);
}

// Every TEST_P above runs once on real POSIX files and once on the memory platform.
INSTANTIATE_TEST_SUITE_P(Platforms, TextFilesTest,
                         ::testing::Values(WorldKind::kPosix, WorldKind::kMemory),
                         testing::WorldName);

// The POSIX platform's own side of the text files, on real files.
class PosixTextFilesTest : public ::testing::Test {
 protected:
  testing::PosixWorld world_;
  TextFiles files_{world_.platform()};
};

// Sets the process's umask for one scope and puts the old one back when destroyed, so one test's
// mask cannot reach later tests.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

TEST_F(PosixTextFilesTest, NewPageHasTheModeOfANewFile) {
  // A new page must get 0666 less the mask: 0644 under 022, 0600 under 077 and 0666 under 0.
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask_for_test(mask);
    // Removed first, so each mask makes the page anew. Otherwise the page from the last mask,
    // having the same bytes, would be kept.
    world_.Remove("page.htm");
    WriteLines(files_, world_.At("page.htm"), WriteMode::kPage, {"<p>", "</p>"});
    EXPECT_EQ(world_.Read("page.htm"), "<p>\r\n</p>\r\n");
    EXPECT_EQ(world_.platform().Status(world_.At("page.htm"))->permissions, 0666 & ~mask);
    EXPECT_THAT(world_.Names(""), ElementsAre("page.htm"));
  }
}

TEST_F(PosixTextFilesTest, FullDeviceIsReportedAtTheLatestAtClose) {
  // Writes to /dev/full fail with ENOSPC, which must read as a full disk. The test is skipped
  // where the device is missing or not writable.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  std::unique_ptr<LineWriter> writer = files_.OpenWrite("/dev/full", WriteMode::kCreate);
  writer->WriteLine("short");
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);

  writer = files_.OpenWrite("/dev/full", WriteMode::kAppend);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine(std::string(200000, 'x')); }), kErrDiskFull);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine("next"); }), kErrDiskFull);
}

TEST_F(PosixTextFilesTest, FileReadManyTimesGivesTheSameLinesEveryTime) {
  // A file of the source tree, settled long ago, so that it is kept in
  // memory after its second reading.
  const std::string path = MORVANE_SOURCE_DIR "/platform/posix_platform.h";
  std::vector<std::string> want;
  std::string line;
  for (std::ifstream in(path, std::ios::binary); std::getline(in, line);) want.push_back(line);
  // Four readings: the first opens the file, the second keeps its text in memory, and the last two
  // are served from there. All must agree.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadLines(files_, path), want);
  }
}

TEST_F(PosixTextFilesTest, CopyReadsFilesWhoseSizeIsUnknown) {
  // Files of /proc have no size, and the kernel copy refuses them (another
  // file system) or gives nothing: the copy goes on by reading.
  world_.AddDirectory("out");
  EXPECT_EQ(files_.CopyInto("/proc/version", world_.At("out")), std::nullopt);
  EXPECT_EQ(world_.Read("out/version"), testing::TempDir::ReadFile("/proc/version"));
}

// Writes down what the files tell.
class RecordingEvents : public FileEvents {
 public:
  void FileRead(const std::string& path, const FileStatus& status) override {
    told.push_back("read " + path + " of " + std::to_string(status.size) + " bytes");
  }
  void PageClosed(const std::string& path, bool replaced) override {
    told.push_back((replaced ? "replaced " : "kept ") + path);
  }
  void FileCopied(const std::string& file, const std::string& dir) override {
    told.push_back("copied " + file + " into " + dir);
  }
  std::vector<std::string> told;
};

TEST(TextFilesEvents, TellEveryReadingPageClosedAndCopyMade) {
  MemoryPlatform platform;
  TextFiles files(platform);
  RecordingEvents events;
  files.SetEvents(&events);
  platform.AddFile("/site/menu.inc", "menu\r\n");
  platform.AddFile("/site/logo.gif", "GIF");
  platform.AddFile("/www/same.htm", "same\r\n");
  platform.AddFile("/www/other.htm", "old\r\n");
  // Settled, so that the third reading comes from memory and opens nothing.
  platform.AdvanceClock(3'000'000'000);
  for (int i = 0; i < 3; ++i) ReadLines(files, "/site/menu.inc");
  // Only two openings: the first reading is not kept, the second is read whole and kept, and the
  // third comes from memory. All three are still told.
  EXPECT_EQ(platform.input_opens(), 2);
  EXPECT_EQ(ErrorOf([&] { files.OpenRead("/site/missing.inc"); }), kErrFileNotFound);

  WriteLines(files, "/www/same.htm", WriteMode::kPage, {"same"});
  WriteLines(files, "/www/other.htm", WriteMode::kPage, {"new"});
  WriteLines(files, "/www/new.htm", WriteMode::kPage, {"new"});
  // abandoned.htm is never closed, so no PageClosed is told for it. info.txt is written with
  // kCreate, not as a page, so it tells nothing either.
  files.OpenWrite("/www/abandoned.htm", WriteMode::kPage)->WriteLine("never closed");
  WriteLines(files, "/www/info.txt", WriteMode::kCreate, {"not a page"});
  EXPECT_EQ(files.CopyInto("/site/logo.gif", "/www"), std::nullopt);
  EXPECT_EQ(files.CopyInto("/site/missing.gif", "/www"), kErrFileNotFound);

  EXPECT_THAT(events.told, ElementsAre("read /site/menu.inc of 6 bytes",
                                       "read /site/menu.inc of 6 bytes",
                                       "read /site/menu.inc of 6 bytes",
                                       "kept /www/same.htm",
                                       "replaced /www/other.htm",
                                       "replaced /www/new.htm",
                                       "copied /site/logo.gif into /www"));
  // With no events set, the fourth reading adds nothing, and told keeps its seven lines.
  files.SetEvents(nullptr);
  ReadLines(files, "/site/menu.inc");
  EXPECT_EQ(events.told.size(), 7u);
}

}  // namespace
}  // namespace morvane
