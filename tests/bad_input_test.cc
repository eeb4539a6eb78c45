// Bad input of every kind, on real files: each run ends with a clear error or
// a correct result, never with a crash, a hang or a wrong file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "run/generation_run.h"
#include "template/site_map.h"
#include "tests/engine_fixture.h"
#include "tests/memory_engine_fixture.h"
#include "tests/site_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::EngineTest;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::TemporaryFiles;
using testing::TreeSnapshot;
namespace fs = std::filesystem;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class BadInputTest : public EngineTest {
 protected:
  // The project: target www beside the source, the languages fr and en,
  // templates ending in .htm, then `extra`.
  void Project(const std::vector<std::string>& extra = {}) {
    std::string text = "CIB    ../www\r\nLAN    fr:_fr\r\nLAN    en:_en\r\nTRT    .htm\r\n";
    for (const std::string& line : extra) text += line + "\r\n";
    ui_.project_path = tmp_.Write("site/site.mvf", text);
  }
  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }
  std::string Page(const std::string& name) { return tmp_.Read("www/site/" + name); }
};

TEST_F(BadInputTest, BinaryTemplateIsReadAsLinesUpToItsCtrlZ) {
  Project();
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  tmp_.Write("site/bin123.htm", bytes);
  // Without a Ctrl+Z every byte gets through, the line ends made CR LF.
  std::string no_ctrl_z = bytes.substr(0x1B) + bytes.substr(0, 0x1A);
  tmp_.Write("site/all123.htm", no_ctrl_z);
  ASSERT_EQ(Run(), "");
  const std::string before_ctrl_z = std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\r\n", 12) +
                                    "\x0B\x0C\r\n" + bytes.substr(0x0E, 0x1A - 0x0E) + "\r\n";
  EXPECT_EQ(Page("bin_fr.htm"), before_ctrl_z);
  EXPECT_EQ(Page("bin_en.htm"), before_ctrl_z);
  EXPECT_EQ(Page("all_fr.htm"), bytes.substr(0x1B) +
                                    std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\t\r\n", 12) +
                                    "\x0B\x0C\r\n" + bytes.substr(0x0E, 0x1A - 0x0E) + "\r\n");
}

TEST_F(BadInputTest, BinaryProjectFileEndsWithAClearError) {
  std::string bytes;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>((i * 7 + round) % 256);
  }
  struct Case {
    const char* name;
    std::string project;
    std::string error;
  };
  const Case cases[] = {
      {"no keyword in the bytes", bytes, kErrNoTarget},
      {"bytes as a map depth", "CIB    ../www\r\nMAP    \x01\xFF\x80",
       std::string(kErrNotIntegerA) + "\x01\xFF\x80" + kErrNotIntegerB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.project_path = tmp_.Write("site/site.mvf", c.project);
    EXPECT_EQ(Run(), c.error);
    EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
    EXPECT_FALSE(fs::exists(tmp_ / "www"));
  }
}

TEST_F(BadInputTest, FiftyMegabyteLine) {
  Project({"VAR    $$X$$=<x>"});
  const std::string middle(50 << 20, 'a');
  tmp_.Write("site/long123.htm", "$$X$$" + middle + "$$X$$");
  ASSERT_EQ(Run(), "");
  const std::string page = Page("long_fr.htm");
  EXPECT_EQ(page.size(), middle.size() + 8);
  EXPECT_TRUE(page == "<x>" + middle + "<x>\r\n");
}

TEST_F(BadInputTest, LineFullOfDollarsAndPounds) {
  constexpr int kCount = 250000;
  struct Case {
    const char* name;
    std::string unit;  // repeated kCount times on one line
    std::string fr;    // what the French page receives
  };
  const Case cases[] = {
      // Each "$£$" across two units takes the suffix; no "$$" names a variable.
      {"dollars and pounds", "$$\xA3", "$" + Repeat("_fr", kCount - 1) + "$\xA3"},
      {"pounds alone", "\xA3", Repeat("\xA3", kCount)},
      // "$$$$" names the variable whose name is empty.
      {"dollars alone", "$$$$", Repeat("v", kCount)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project({"VAR  =v"});
    tmp_.Write("site/many123.htm", Repeat(c.unit, kCount));
    ASSERT_EQ(Run(), "");
    EXPECT_TRUE(Page("many_fr.htm") == c.fr + "\r\n");
  }
}

TEST_F(BadInputTest, TenThousandVariables) {
  std::vector<std::string> lines;
  for (int i = 0; i < 10000; ++i) {
    lines.push_back("VAR    $$V" + std::to_string(i) + "$$=" + std::to_string(i * 3));
  }
  Project(lines);
  tmp_.Write("site/vars123.htm",
             "$$V0$$ $$V5000$$ $$V9999$$ $$V10000$$\r\n$\xA3-> $ VAR    $$V9999$$=changed\r\n"
             "$$V9999$$\r\n");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Page("vars_fr.htm"), "0 15000 29997 $$V10000$$\r\n\r\nchanged\r\n");
  EXPECT_EQ(engine_.state.variables.size(), 10006u);
}

// Every language's page stays open while its template is processed, so a
// run needs one open file per language. On the in-memory platform, so that
// no limit of the system stands in the way, and the limit on open files is
// the one a test sets.
class ManyLanguagesTest : public testing::MemoryEngineTest {
 protected:
  // A project of `count` languages l0, l1, ... with the suffixes _0, _1, ...
  void ManyLanguages(int count) {
    std::string text = "CIB    ../www\r\nLAN    fr:_fr\r\nLAN    en:_en\r\nTRT    .htm\r\n";
    for (int i = 0; i < count; ++i) {
      text += "LAN    l" + std::to_string(i) + ":_" + std::to_string(i) + "\r\n";
    }
    ui_.project_path = Write("site/site.mvf", text);
  }
  std::string Page(const std::string& name) { return Read("www/site/" + name); }
};

TEST_F(ManyLanguagesTest, TenThousandLanguagesMakeTenThousandPages) {
  ManyLanguages(10000);
  Write("site/page123.htm", "$\xA3\xA3L:l9999\r\n$\xA3l9998   only\r\ntext $\xA3$\r\n");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Page("page_0.htm"), "\r\ntext _0\r\n");
  EXPECT_EQ(Page("page_9998.htm"), "\r\nonly\r\ntext _9998\r\n");
  EXPECT_EQ(Page("page_9999.htm"), "\r\ntext _9999\r\n");
  // Every language has its map entry, only l9999's as present.
  const std::string map1 = Read("site/map1.inc");
  EXPECT_THAT(map1, HasSubstr("$\xA3l9999   <a href=\"$$RACINE$$page_9999.htm\""));
  EXPECT_THAT(map1, Not(HasSubstr("$\xA3l9998 ")));
}

// Past the limit the run stops with the system's own reason and leaves the
// pages as they were.
TEST_F(ManyLanguagesTest, TooFewOpenFilesForTheLanguagesEndTheRun) {
  ManyLanguages(1);
  Write("site/page123.htm", "first\r\n");
  ASSERT_EQ(Run(), "");
  ManyLanguages(10000);
  Write("site/page123.htm", "second\r\n");
  faulty_.LimitOpenFiles(256);
  EXPECT_EQ(Run(), kErrTooManyFiles);
  EXPECT_EQ(Page("page_0.htm"), "first\r\n");
  EXPECT_THAT(TemporaryFiles(), IsEmpty());
}

TEST_F(BadInputTest, TreeDeeperThanFiveHundredLevels) {
  constexpr int kDepth = 600;
  Project();
  const std::string dir = Repeat("d/", kDepth);
  tmp_.Write("site/" + dir + "page123.htm", "$\xA3\xA3L:fr\r\n$$CHEMINNIVEAU$$ $$RACINE$$\r\n");
  tmp_.Write("site/" + dir + "logo.gif", "GIF89a");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(tmp_.Read("www/site/" + dir + "page_fr.htm"),
            "\r\n600 " + Repeat("../", kDepth) + "\r\n");
  EXPECT_EQ(tmp_.Read("www/site/" + dir + "logo.gif"), "GIF89a");
  EXPECT_EQ(tmp_.Read("site/map1.inc"), Repeat("<ul>\r\n", kDepth) +
                                            "$\xA3"
                                            "fr   <li>\r\n$\xA3"
                                            "fr   <a href=\"$$RACINE$$" +
                                            dir +
                                            "page_fr.htm\" target=\"_top\">d</a>\r\n$\xA3"
                                            "fr   </li>\r\n");
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(5, 3));
}

TEST_F(BadInputTest, IncludeCycleThroughTwoFilesEndsWithTheNestingError) {
  Project({"INC    A=a.inc", "INC    B=b.inc"});
  tmp_.Write("site/a.inc", "$$INC:B$$\r\n");
  tmp_.Write("site/b.inc", "$$INC:A$$\r\n");
  tmp_.Write("site/page123.htm", "first\r\n$$INC:A$$\r\n");
  tmp_.Write("www/site/page_fr.htm", "old fr");
  EXPECT_EQ(Run(), kErrIncludeTooDeep + Src("a.inc"));
  EXPECT_EQ(last_location_, Src("b.inc") + ", ligne 1");
  EXPECT_EQ(tmp_.Read("www/site/page_fr.htm"), "old fr");
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/page_en.htm"));
  EXPECT_THAT(TemporaryFiles(tmp_.path()), IsEmpty());
  // Without the cycle, the next run goes through.
  tmp_.Write("site/b.inc", "b\r\n");
  ASSERT_EQ(Run(), "");
  // Each include line leaves an empty line behind the included text.
  EXPECT_EQ(tmp_.Read("www/site/page_fr.htm"), "first\r\nb\r\n\r\n\r\n");
}

TEST_F(BadInputTest, SymbolicLinkCyclesEndAndAreCopiedOnce) {
  Project();
  tmp_.Write("site/a/x.txt", "x");
  tmp_.Write("site/b/y.txt", "y");
  fs::create_directory_symlink("../b", tmp_ / "site/a/tob");
  fs::create_directory_symlink("../a", tmp_ / "site/b/toa");
  fs::create_symlink("loop.txt", tmp_ / "site/loop.txt");
  ASSERT_EQ(Run(), "");
  // A link to a directory already on the way down is not entered again.
  EXPECT_EQ(tmp_.Read("www/site/a/tob/y.txt"), "y");
  EXPECT_EQ(tmp_.Read("www/site/b/toa/x.txt"), "x");
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/a/tob/toa"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/b/toa/tob"));
  // A link that leads to itself is a file that cannot be opened.
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("loop.txt") + ": Erreur E/S 40"));
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(8, 6));
}

TEST_F(BadInputTest, SourceParentReachedThroughALinkIsRefused) {
  fs::create_directory_symlink(tmp_.path(), tmp_ / "parent");
  Project({"CIB    " + tmp_.path() + "/parent"});
  tmp_.Write("site/page123.htm", "new\r\n");
  // A source file named like the page that a template would write.
  tmp_.Write("site/page_fr.htm", "mine\r\n");
  const auto before = TreeSnapshot(tmp_ / "site");
  // The mirror of the source root would be the source root itself.
  EXPECT_EQ(Run(), kErrTargetHoldsSourceA + tmp_.path() + "/parent/site" + kErrTargetHoldsSourceB +
                       tmp_.path() + "/site" + kErrTargetHoldsSourceC);
  EXPECT_EQ(TreeSnapshot(tmp_ / "site"), before);
  EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
}

TEST_F(BadInputTest, TargetInsideTheSourceReachedThroughALinkIsPassedOver) {
  fs::create_directory_symlink(tmp_ / "site", tmp_ / "source");
  Project({"CIB    " + tmp_.path() + "/source/out"});
  tmp_.Write("site/page123.htm", "new\r\n");
  const auto before = TreeSnapshot(tmp_ / "site");
  ASSERT_EQ(Run(), "");
  // Walked once, as the same directory named plainly is.
  EXPECT_EQ(tmp_.Read("site/out/site/page_fr.htm"), "new\r\n");
  EXPECT_FALSE(fs::exists(tmp_ / "site/out/site/out"));
  for (const std::string& line : ui_.status_lines) EXPECT_THAT(line, Not(HasSubstr("/out/")));
  auto after = TreeSnapshot(tmp_ / "site");
  std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("out"); });
  EXPECT_EQ(after, before);
}

// A FIFO waits for a writer and /dev/zero never ends: neither is copied or
// read as a template, and the run says so instead of waiting for ever or
// filling the disk.
TEST_F(BadInputTest, SpecialFilesAreRefused) {
  Project({"INC    ZERO=/dev/zero"});
  ASSERT_EQ(mkfifo((tmp_ / "site/pipe.dat").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", tmp_ / "site/zero.dat");
  tmp_.Write("site/style.css", "p {}\n");
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("pipe.dat") + ": " + kErrAccessDenied,
                                           Src("zero.dat") + ": " + kErrAccessDenied));
  EXPECT_EQ(tmp_.Read("www/site/style.css"), "p {}\n");
  EXPECT_THAT(TemporaryFiles(tmp_.path()), IsEmpty());

  struct Case {
    const char* name;
    std::string template_text;
    std::string location;
  };
  const Case cases[] = {
      {"an include of /dev/zero", "$$INC:ZERO$$\r\n", "/dev/zero"},
      {"a FIFO as template", "", Src("page123.htm")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(tmp_ / "site/page123.htm");
    if (c.template_text.empty()) {
      ASSERT_EQ(mkfifo((tmp_ / "site/page123.htm").c_str(), 0644), 0);
    } else {
      tmp_.Write("site/page123.htm", c.template_text);
    }
    EXPECT_EQ(Run(), kErrAccessDenied);
    EXPECT_EQ(last_location_, c.location);
    EXPECT_THAT(TemporaryFiles(tmp_.path()), IsEmpty());
  }
}

// A template that is a link to nothing has no date: the run ends with the
// date error, which names it, before any page is written.
TEST_F(BadInputTest, TemplateLinkingToNothingEndsTheRunWithTheDateError) {
  Project();
  fs::create_symlink("nowhere.htm", tmp_ / "site/page123.htm");
  EXPECT_EQ(Run(), kErrBadDate);
  EXPECT_EQ(last_location_, Src("page123.htm"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/page_fr.htm"));
}

// A hidden directory is passed over whatever its name; a hidden file with
// such a name would be copied, and stops the run as any other does.
TEST_F(BadInputTest, HiddenDirectoryWithoutAWindows1252NameIsPassedOver) {
  Project();
  tmp_.Write("site/.cache-\xE6\x97\xA5/x.txt", "x");
  tmp_.Write("site/a.txt", "a");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(tmp_.Read("www/site/a.txt"), "a");
  EXPECT_THAT(ui_.status_lines, Not(::testing::Contains(HasSubstr("cache"))));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/.cache-\xE6\x97\xA5"));
}

TEST_F(BadInputTest, NamesWithoutAWindows1252FormStopTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string file;   // as on disk
    std::string shown;  // in the error
  };
  const Case cases[] = {
      {"not UTF-8", "bad\xFF.txt", "bad\\xFF.txt"},
      {"no Windows-1252 byte", "\xE6\x97\xA5\xE6\x9C\xAC.txt",
       "\\xE6\\x97\\xA5\\xE6\\x9C\\xAC.txt"},
      {"deeper down", "sub/\xC4\x80.htm", "\\xC4\\x80.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_ / "site");
    Project();
    tmp_.Write("site/" + c.file, "x");
    const std::string dir = fs::path(tmp_ / ("site/" + c.file)).parent_path().string();
    EXPECT_EQ(Run(), kErrUnconvertibleName + dir + "/" + c.shown);
    EXPECT_THAT(ui_.status_lines, IsEmpty());
    EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
    EXPECT_FALSE(fs::exists(tmp_ / "www"));
    ui_.status_lines.clear();
  }
}

TEST_F(BadInputTest, ProjectPathThatNamesNoFile) {
  tmp_.Write("site/dir.mvf/.keep", "");
  struct Case {
    const char* name;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"a directory", tmp_ / "site/dir.mvf", kErrAccessDenied},
      {"a directory with a final slash", tmp_ / "site/dir.mvf/", kErrAccessDenied},
      {"empty", "", kErrNoProject},
      {"not UTF-8", tmp_ / "site/\xFF.mvf",
       kErrUnconvertibleName + tmp_.path() + "/site/\\xFF.mvf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.project_path = c.path;
    EXPECT_EQ(Run(), c.error);
    EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
  }
}

TEST_F(BadInputTest, PageLevelFarBeyondAnyTreeEndsTheRun) {
  struct Case {
    const char* level;
    bool accepted;
  };
  const Case cases[] = {
      {"4096", true}, {"-4096", true}, {"4097", false}, {"-4097", false}, {"2000000000", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Project();
    tmp_.Write("site/page123.htm",
               std::string("$\xA3-> $ VAR    $$CHEMINNIVEAU$$=") + c.level + "\r\n");
    const std::string error = Run();
    const std::string map1 = tmp_.Read("site/map1.inc");
    if (c.accepted) {
      EXPECT_EQ(error, "");
      // One list line a level, and no more.
      EXPECT_EQ(map1, c.level[0] == '-' ? Repeat("</ul>\r\n", 4096) : Repeat("<ul>\r\n", 4096));
    } else {
      EXPECT_EQ(error, kErrPageLevelA + std::string(c.level) + kErrPageLevelB);
      EXPECT_EQ(last_location_, Src("page123.htm") + ", ligne 1");
      EXPECT_EQ(map1, "");
    }
  }
}

}  // namespace
}  // namespace morvane
