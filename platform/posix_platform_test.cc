#include "platform/posix_platform.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;

// Sets an environment variable (or unsets it for nullopt) and puts the old
// value back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
    tzset();
  }

  const char* name_;
  std::optional<std::string> old_;
};

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

void SetModTime(const std::string& native, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0);
}

mode_t ModeOf(const std::string& native) {
  struct stat info {};
  stat(native.c_str(), &info);
  return info.st_mode & 07777;
}

// The names in a native directory, sorted, so that a test sees any
// temporary file left behind.
std::vector<std::string> NamesIn(const std::string& native) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(native)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a call threw, or "<nothing>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const RunError& error) {
    return error.what();
  }
  return "<nothing>";
}

TEST(NativePath, IsUtf8AndTheEmptyPathIsTheRoot) {
  EXPECT_EQ(NativePath(""), "/");
  EXPECT_EQ(NativePath("/site/Actualit\xE9s/\x80.htm"), "/site/Actualit\xC3\xA9s/\xE2\x82\xAC.htm");
}

class PosixPlatformTest : public ::testing::Test {
 protected:
  // The engine's path of `relative` in the temporary directory (whose own
  // path is ASCII), given in Windows-1252.
  std::string At(const std::string& relative) const { return dir_.path() + "/" + relative; }

  std::vector<std::string> ReadLines(const std::string& path) {
    std::unique_ptr<LineReader> reader = platform_.OpenRead(path);
    std::vector<std::string> lines;
    std::string line;
    while (reader->ReadLine(line)) {
      lines.push_back(line);
      EXPECT_EQ(reader->line_number(), static_cast<int>(lines.size()));
    }
    EXPECT_FALSE(reader->ReadLine(line));
    return lines;
  }

  void Write(const std::string& path, WriteMode mode, const std::vector<std::string>& lines) {
    std::unique_ptr<LineWriter> writer = platform_.OpenWrite(path, mode);
    for (const std::string& line : lines) writer->WriteLine(line);
    writer->Close();
  }

  testing::TempDir dir_;
  PosixPlatform platform_;
};

TEST_F(PosixPlatformTest, ReaderEndsLinesAtCrLfCrAndLfAndStopsAtCtrlZ) {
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
    dir_.Write("in.txt", c.bytes);
    EXPECT_EQ(ReadLines(At("in.txt")), c.want);
  }
}

TEST_F(PosixPlatformTest, OpeningForReadingReportsWhyItFailed) {
  dir_.Write("file", "x");
  std::filesystem::create_directory(dir_ / "dir");
  struct Case {
    const char* path;
    std::string want;
  };
  const Case cases[] = {
      {"missing.txt", kErrFileNotFound},
      {"missing/file.txt", kErrBadFileName},
      {"file/below", kErrBadFileName},
      {"dir", kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { platform_.OpenRead(At(c.path)); }), c.want);
  }
}

TEST_F(PosixPlatformTest, WriterEndsEveryLineWithCrLf) {
  const std::string long_line(100000, 'w');
  Write(At("out.txt"), WriteMode::kCreate, {"a", "", "\xE9t\xE9", long_line});
  // The lines' bytes go to the file as they are.
  EXPECT_EQ(dir_.Read("out.txt"), "a\r\n\r\n\xE9t\xE9\r\n" + long_line + "\r\n");

  Write(At("out.txt"), WriteMode::kCreate, {"new"});
  EXPECT_EQ(dir_.Read("out.txt"), "new\r\n");
  Write(At("out.txt"), WriteMode::kAppend, {"more"});
  EXPECT_EQ(dir_.Read("out.txt"), "new\r\nmore\r\n");
}

TEST_F(PosixPlatformTest, OpeningForWritingReportsWhyItFailed) {
  std::filesystem::create_directory(dir_ / "dir");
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
    EXPECT_EQ(ErrorOf([&] { platform_.OpenWrite(At(c.path), c.mode); }), c.want);
  }
  EXPECT_THAT(NamesIn(dir_.path()), ElementsAre("dir"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ / "dir"));
}

TEST_F(PosixPlatformTest, FullDiskIsReportedAtTheLatestAtClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  std::unique_ptr<LineWriter> writer = platform_.OpenWrite("/dev/full", WriteMode::kCreate);
  writer->WriteLine("short");
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);
  // A failed file never turns into a closed one.
  EXPECT_EQ(ErrorOf([&] { writer->Close(); }), kErrDiskFull);

  writer = platform_.OpenWrite("/dev/full", WriteMode::kAppend);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine(std::string(200000, 'x')); }), kErrDiskFull);
  EXPECT_EQ(ErrorOf([&] { writer->WriteLine("next"); }), kErrDiskFull);
}

TEST_F(PosixPlatformTest, NamesAreWindows1252InsideAndUtf8OnDisk) {
  platform_.MakeDirs(At("Actualit\xE9s/\x80"));
  Write(At("Actualit\xE9s/\x80/caf\xE9.htm"), WriteMode::kCreate, {"x"});
  EXPECT_EQ(dir_.Read("Actualit\xC3\xA9s/\xE2\x82\xAC/caf\xC3\xA9.htm"), "x\r\n");

  ASSERT_EQ(platform_.List(At("Actualit\xE9s/\x80")).size(), 1u);
  EXPECT_EQ(platform_.List(At("Actualit\xE9s/\x80"))[0].name, "caf\xE9.htm");
  EXPECT_THAT(ReadLines(At("Actualit\xE9s/\x80/caf\xE9.htm")), ElementsAre("x"));
}

TEST_F(PosixPlatformTest, NewPageHasTheModeOfANewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask_for_test(mask);
    std::filesystem::remove(dir_ / "page.htm");
    Write(At("page.htm"), WriteMode::kPage, {"<p>", "</p>"});
    EXPECT_EQ(dir_.Read("page.htm"), "<p>\r\n</p>\r\n");
    EXPECT_EQ(ModeOf(dir_ / "page.htm"), 0666 & ~mask);
    EXPECT_THAT(NamesIn(dir_.path()), ElementsAre("page.htm"));
  }
}

TEST_F(PosixPlatformTest, PageIsReplacedOnlyWhenItsBytesChange) {
  const std::string big(200000, 'b');
  struct Case {
    const char* name;
    std::string old_bytes;
    std::vector<std::string> lines;
    bool replaced;
  };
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
    dir_.Write("page.htm", c.old_bytes);
    SetModTime(dir_ / "page.htm", 1000000000, 5);
    Write(At("page.htm"), WriteMode::kPage, c.lines);

    std::string want;
    for (const std::string& line : c.lines) want += line + "\r\n";
    EXPECT_EQ(dir_.Read("page.htm"), want);
    EXPECT_EQ(platform_.ModTime(At("page.htm")) != FileTime({1000000000, 5}), c.replaced);
    EXPECT_THAT(NamesIn(dir_.path()), ElementsAre("page.htm"));
  }
}

TEST_F(PosixPlatformTest, ReadingAgainSeesEveryChange) {
  // Files read again and again are served from memory while unchanged; any
  // change, even one that keeps the size, is read.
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
    dir_.Write("menu.inc", c.text);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadLines(At("menu.inc")), c.lines);
  }
  // Written through the platform itself.
  Write(At("menu.inc"), WriteMode::kCreate, {"new"});
  EXPECT_THAT(ReadLines(At("menu.inc")), ElementsAre("new"));
  Write(At("menu.inc"), WriteMode::kAppend, {"end"});
  EXPECT_THAT(ReadLines(At("menu.inc")), ElementsAre("new", "end"));
  // Gone, then a directory of that name.
  std::filesystem::remove(dir_ / "menu.inc");
  EXPECT_EQ(ErrorOf([&] { platform_.OpenRead(At("menu.inc")); }), kErrFileNotFound);
  std::filesystem::create_directory(dir_ / "menu.inc");
  EXPECT_EQ(ErrorOf([&] { platform_.OpenRead(At("menu.inc")); }), kErrAccessDenied);
}

TEST_F(PosixPlatformTest, FileReadManyTimesGivesTheSameLinesEveryTime) {
  // A file of the source tree, settled long ago, so that it is kept in
  // memory after its second reading.
  const std::string path = MORVANE_SOURCE_DIR "/platform/posix_platform.h";
  std::vector<std::string> want;
  std::string line;
  for (std::ifstream in(path, std::ios::binary); std::getline(in, line);) want.push_back(line);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadLines(path), want);
  }
}

TEST_F(PosixPlatformTest, PageNotClosedLeavesTheOldPageWhole) {
  dir_.Write("old.htm", "old\r\n");
  {
    std::unique_ptr<LineWriter> writer = platform_.OpenWrite(At("old.htm"), WriteMode::kPage);
    writer->WriteLine(std::string(300000, 'n'));  // reaches the disk before the end
    std::unique_ptr<LineWriter> fresh = platform_.OpenWrite(At("new.htm"), WriteMode::kPage);
    fresh->WriteLine("new");
  }
  EXPECT_EQ(dir_.Read("old.htm"), "old\r\n");
  EXPECT_THAT(NamesIn(dir_.path()), ElementsAre("old.htm"));
}

TEST_F(PosixPlatformTest, ListSortsNamesAndFollowsLinks) {
  for (const char* name : {"b", "A", "a", "_x", ".h", "\xC3\xA9t\xC3\xA9"}) dir_.Write(name, "");
  std::filesystem::create_directory(dir_ / "Dir");
  std::filesystem::create_directory_symlink("Dir", dir_ / "link");
  std::filesystem::create_symlink("nowhere", dir_ / "broken");

  const std::vector<DirEntry> entries = platform_.List(dir_.path());
  struct Want {
    std::string name;
    bool is_directory;
    bool hidden;
  };
  const Want wants[] = {
      {".h", false, true},   {"A", false, false},      {"a", false, false},
      {"b", false, false},   {"broken", false, false}, {"Dir", true, false},
      {"link", true, false}, {"_x", false, false},     {"\xE9t\xE9", false, false},
  };
  ASSERT_EQ(entries.size(), std::size(wants));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(wants[i].name);
    EXPECT_EQ(entries[i].name, wants[i].name);
    EXPECT_EQ(entries[i].is_directory, wants[i].is_directory);
    EXPECT_EQ(entries[i].hidden, wants[i].hidden);
  }
  EXPECT_EQ(entries[5].id, platform_.DirectoryId(At("Dir")));
  EXPECT_EQ(entries[6].id, entries[5].id);

  EXPECT_TRUE(platform_.List(At("missing")).empty());
  EXPECT_TRUE(platform_.List(At("b")).empty());
}

TEST_F(PosixPlatformTest, LinkCycleHasTheIdOfItsAncestor) {
  std::filesystem::create_directories(dir_ / "site/sub");
  std::filesystem::create_directory_symlink("../..", dir_ / "site/sub/up");
  const std::vector<DirEntry> entries = platform_.List(At("site/sub"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_EQ(std::optional<FileId>(entries[0].id), platform_.DirectoryId(dir_.path()));
  EXPECT_NE(platform_.DirectoryId(At("site")), platform_.DirectoryId(dir_.path()));
}

TEST_F(PosixPlatformTest, NameWithoutWindows1252FormStopsTheListing) {
  struct Case {
    const char* native;
    const char* shown;
  };
  const Case cases[] = {
      {"\xE4\xB8\xAD.htm", "\\xE4\\xB8\\xAD.htm"},
      {"caf\xC3\xA9\xFF", "caf\xE9\\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    testing::TempDir dir;
    dir.Write(c.native, "");
    EXPECT_EQ(ErrorOf([&] { platform_.List(dir.path()); }),
              kErrUnconvertibleName + dir.path() + "/" + c.shown);
  }
}

TEST_F(PosixPlatformTest, AnswersQuestionsAboutFiles) {
  dir_.Write("file", "x");
  std::filesystem::create_directory(dir_ / "dir");
  std::filesystem::create_directory_symlink("dir", dir_ / "link");
  SetModTime(dir_ / "file", 1234567890, 987654321);

  EXPECT_TRUE(platform_.IsFile(At("file")));
  EXPECT_FALSE(platform_.IsFile(At("dir")));
  EXPECT_FALSE(platform_.IsFile(At("missing")));
  EXPECT_TRUE(platform_.IsDirectory(At("dir")));
  EXPECT_TRUE(platform_.IsDirectory(At("link")));
  EXPECT_FALSE(platform_.IsDirectory(At("file")));
  EXPECT_FALSE(platform_.IsDirectory(At("missing")));
  EXPECT_TRUE(platform_.IsDirectory(""));

  EXPECT_EQ(platform_.ModTime(At("file")), (FileTime{1234567890, 987654321}));
  EXPECT_EQ(platform_.ModTime(At("missing")), std::nullopt);
  EXPECT_EQ(platform_.DirectoryId(At("missing")), std::nullopt);
  EXPECT_EQ(platform_.DirectoryId(At("file")), std::nullopt);
  EXPECT_EQ(platform_.DirectoryId(At("link")), platform_.DirectoryId(At("dir")));
}

TEST_F(PosixPlatformTest, MakeDirsCreatesEveryLevelAndIsSilentOnFailure) {
  platform_.MakeDirs(At("x/y/z"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "x/y/z"));
  platform_.MakeDirs(At("x/y/z"));

  dir_.Write("f", "");
  platform_.MakeDirs(At("f/g/h"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ / "f"));
}

TEST_F(PosixPlatformTest, CopyKeepsDataModeAndTimeAndReplacesTheOldFile) {
  const std::string data = std::string("GIF\0\r\n\x1A", 7) + std::string(300000, '\xFF');
  dir_.Write("src/Ic\xC3\xB4ne.gif", data);
  chmod((dir_ / "src/Ic\xC3\xB4ne.gif").c_str(), 0640);
  SetModTime(dir_ / "src/Ic\xC3\xB4ne.gif", 1234567890, 123456789);
  dir_.Write("out/Ic\xC3\xB4ne.gif", "old");
  chmod((dir_ / "out/Ic\xC3\xB4ne.gif").c_str(), 0600);

  const CopyResult result = platform_.CopyInto(At("src/Ic\xF4ne.gif"), At("out"));
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(dir_.Read("out/Ic\xC3\xB4ne.gif"), data);
  EXPECT_EQ(ModeOf(dir_ / "out/Ic\xC3\xB4ne.gif"), 0640u);
  EXPECT_EQ(platform_.ModTime(At("out/Ic\xF4ne.gif")), (FileTime{1234567890, 123456789}));
  EXPECT_THAT(NamesIn(dir_ / "out"), ElementsAre("Ic\xC3\xB4ne.gif"));
}

TEST_F(PosixPlatformTest, CopyReadsFilesWhoseSizeIsUnknown) {
  // Files of /proc have no size, and the kernel copy refuses them (another
  // file system) or gives nothing: the copy goes on by reading.
  std::filesystem::create_directory(dir_ / "out");
  const CopyResult result = platform_.CopyInto("/proc/version", At("out"));
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(dir_.Read("out/version"), testing::TempDir::ReadFile("/proc/version"));
}

TEST_F(PosixPlatformTest, FailedCopyGivesTheReasonAndLeavesNothing) {
  dir_.Write("src/a.gif", "new");
  std::filesystem::create_directories(dir_ / "out/a.gif");
  dir_.Write("out/a.gif/inside", "kept");
  struct Case {
    const char* file;
    const char* dir;
    std::string want;
  };
  const Case cases[] = {
      {"src/a.gif", "missing", kErrBadFileName},
      {"src/missing.gif", "out", kErrFileNotFound},
      {"src/a.gif", "out", kErrAccessDenied},  // the target is a directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " into " + c.dir);
    const CopyResult result = platform_.CopyInto(At(c.file), At(c.dir));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
    EXPECT_THAT(NamesIn(dir_.path()), ElementsAre("out", "src"));
    EXPECT_THAT(NamesIn(dir_ / "out"), ElementsAre("a.gif"));
    EXPECT_EQ(dir_.Read("out/a.gif/inside"), "kept");
  }
}

TEST_F(PosixPlatformTest, ProjectPathIsMadeAbsoluteAndNormal) {
  const std::filesystem::path old_directory = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const std::string here = std::filesystem::current_path().string();
  struct Case {
    std::string typed;
    std::string want;
  };
  const Case cases[] = {
      {"site.mvf", here + "/site.mvf"},
      {"./a/../b//site.mvf", here + "/b/site.mvf"},
      {"Actualit\xC3\xA9s/s.mvf", here + "/Actualit\xE9s/s.mvf"},
      {"/x//y/./z.mvf", "/x/y/z.mvf"},
      {"/../../x.mvf", "/x.mvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(platform_.ProjectFilePath(c.typed), c.want);
  }
  EXPECT_EQ(ErrorOf([&] { platform_.ProjectFilePath("/p/\xE4\xB8\xAD.mvf"); }),
            std::string(kErrUnconvertibleName) + "/p/\\xE4\\xB8\\xAD.mvf");
  std::filesystem::current_path(old_directory);
}

TEST(PosixPlatformClock, SourceDateEpochReplacesTheClock) {
  PosixPlatform platform;
  struct Case {
    const char* value;
    std::optional<std::int64_t> want;  // nullopt: an error
  };
  const Case cases[] = {
      {"1700000000", 1700000000},
      {"0", 0},
      {"-86400", -86400},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"1.5", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"-", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv epoch("SOURCE_DATE_EPOCH", c.value);
    if (c.want) {
      EXPECT_EQ(platform.Now(), *c.want);
    } else {
      EXPECT_EQ(ErrorOf([&] { platform.Now(); }),
                kErrBadSourceDateEpochA + std::string(c.value) + kErrBadSourceDateEpochB);
    }
  }

  ScopedEnv unset("SOURCE_DATE_EPOCH", std::nullopt);
  const std::int64_t before = std::time(nullptr);
  const std::int64_t now = platform.Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

TEST(PosixPlatformClock, DateTextLeavesTheTimeOutAtMidnight) {
  PosixPlatform platform;
  ScopedEnv tz("TZ", "UTC");
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  struct Case {
    const char* locale;
    std::int64_t when;
    bool with_time;
    const char* want;
  };
  const Case cases[] = {
      {"C", 1700000000, false, "11/14/23"},  // 2023-11-14 22:13:20 UTC
      {"C", 1700000000, true, "11/14/23 22:13:20"},
      {"C", 1699920000, true, "11/14/23"},  // 2023-11-14 00:00:00 UTC
      {"C", 1699920001, true, "11/14/23 00:00:01"},
      {"C", -1, true, "12/31/69 23:59:59"},
      {"C.UTF-8", 1700000000, true, "11/14/23 22:13:20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.when));
    // C.UTF-8 is missing from older C libraries; its row then tests nothing.
    if (std::setlocale(LC_ALL, c.locale) == nullptr) continue;
    EXPECT_EQ(platform.DateText(c.when, c.with_time), c.want);
  }
  std::setlocale(LC_ALL, old_locale.c_str());

  ScopedEnv paris("TZ", "CET-1");
  EXPECT_EQ(platform.DateText(1699920000 - 3600, true), "11/14/23");
}

}  // namespace
}  // namespace morvane
