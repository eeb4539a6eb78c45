// Faults of the system under a run, played by the in-memory platform and a
// FaultyPlatform over it, so that each runs as any user, anywhere, and
// never skips. Each test states the exact outcome (the error or the log
// line), what is left in the target, and that the source tree holds nothing
// new but map1.inc and map2.inc.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "run/generation_run.h"
#include "tests/memory_engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::MemoryEngineTest;
using ::testing::Not;

// A site with a template at the root and one below, a stylesheet, an
// information file in the target, and the pages of an earlier run.
class FaultTest : public MemoryEngineTest {
 protected:
  void WriteSite(const std::vector<std::string>& project) {
    std::string text;
    for (const std::string& line : project) text += line + "\r\n";
    ui_.project_path = Write("site/site.mvf", text);
    Write("site/index123.htm", "new index\r\n");
    Write("site/style.css", "p {}\n");
    Write("site/sub/page456.htm", "new sub\r\n");
    Write("www/site/index_fr.htm", "old index fr");
    Write("www/site/sub/page_fr.htm", "old sub fr");
    source_ = Tree("site");
  }
  void WriteSite() {
    WriteSite({"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"});
  }

  std::string Src(const std::string& name) { return At("site/" + name); }

  // Dates `relative` back a year, so that the copy of a newer file replaces it.
  void MakeOld(const std::string& relative) {
    memory_.SetModTime(At(relative), {memory_.Clock().seconds - 365 * 24 * 3600, 0});
  }

  // Removes `relative` at the event pump that follows the `nth` status line
  // equal to `line`.
  void RemoveAfter(const std::string& line, int nth, const std::string& relative) {
    ui_.on_pump = [this, line, nth, relative, seen = std::size_t{0}]() mutable {
      if (ui_.status_lines.size() == seen) return;
      seen = ui_.status_lines.size();
      if (ui_.status_lines.back() == line && --nth == 0) memory_.RemoveAll(At(relative));
    };
  }

  // The source tree holds what WriteSite wrote, and the maps.
  void ExpectSourcesUntouched() {
    EXPECT_EQ(Tree("site"), source_);
    EXPECT_THAT(TemporaryFiles(), IsEmpty());
  }

  std::map<std::string, std::string> source_;
};

TEST_F(FaultTest, SourceFileVanishesBeforeTheWalkListsIt) {
  WriteSite();
  // Gone after the count, before the project is read.
  RemoveAfter(kMsgFirstRead, 1, "site/style.css");
  source_.erase("style.css");
  ASSERT_EQ(Run(), "");
  for (const std::string& line : ui_.status_lines) EXPECT_THAT(line, Not(HasSubstr("style.css")));
  EXPECT_FALSE(Exists("www/site/style.css"));
  // Counted, never met: the two maps make up for it.
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(5, 4));
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, FileToCopyVanishesAfterTheBuildPassListedIt) {
  WriteSite();
  // Listed by the count, the map pass and the build pass, then gone.
  faulty_.VanishAfterListing(Src("style.css"), 3);
  source_.erase("style.css");
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("style.css") + ": " + kErrFileNotFound));
  EXPECT_THAT(Read("www/journal.txt"), HasSubstr("\r\n<CPY> " + Src("style.css") + "\r\n"));
  EXPECT_FALSE(Exists("www/site/style.css"));
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(6, 4));
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, TemplateVanishesAfterTheBuildPassListedIt) {
  WriteSite();
  faulty_.VanishAfterListing(Src("sub/page456.htm"), 3);
  source_.erase("sub/page456.htm");
  // Its date cannot be read any more, which ends the run.
  EXPECT_EQ(Run(), kErrBadDate);
  EXPECT_EQ(last_location_, Src("sub/page456.htm"));
  EXPECT_EQ(Read("www/site/sub/page_fr.htm"), "old sub fr");
  EXPECT_EQ(Read("www/site/index_fr.htm"), "new index\r\n");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, InformationFileRemovedDuringARun) {
  WriteSite();
  RemoveAfter("<TRT> " + Src("index123.htm"), 2, "www/journal.txt");
  // The message being logged is the first that cannot reach the file.
  EXPECT_EQ(Run(), kErrFileNotFound);
  EXPECT_EQ(last_location_, At("site/../www/journal.txt"));
  EXPECT_EQ(ui_.status_lines.back(), "<TRT> " + Src("index123.htm"));
  EXPECT_FALSE(Exists("www/journal.txt"));
  EXPECT_EQ(Read("www/site/index_fr.htm"), "old index fr");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, TargetPathThatIsAFile) {
  struct Case {
    const char* name;
    std::vector<std::string> project;
    std::string where;  // below the root
    bool maps_written;
  };
  const Case cases[] = {
      // The information file is made when the project is read.
      {"with an information file",
       {"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"},
       "site/site.mvf, ligne 2",
       false},
      // The map pass makes no page; the first page of the build pass fails.
      {"without",
       {"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"},
       "site/../www/site/index_fr.htm",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_.RemoveAll(At("www"));
    WriteSite(c.project);
    memory_.RemoveAll(At("www"));
    memory_.RemoveAll(At("site/map1.inc"));
    Write("www", "precious");
    EXPECT_EQ(Run(), kErrBadFileName);
    EXPECT_EQ(last_location_, At(c.where));
    EXPECT_EQ(Read("www"), "precious");
    EXPECT_EQ(Exists("site/map1.inc"), c.maps_written);
    ExpectSourcesUntouched();
  }
}

TEST_F(FaultTest, InformationFileOnAFullDisk) {
  WriteSite();
  // The information file's header is the run's first write.
  faulty_.FailAfterBytes(0);
  EXPECT_EQ(Run(), kErrDiskFull);
  EXPECT_EQ(last_location_, Src("site.mvf") + ", ligne 2");
  EXPECT_FALSE(Exists("site/map1.inc"));
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, CopyInterruptedHalfWayLeavesTheOldFileWhole) {
  WriteSite();
  Write("site/big.dat", std::string(1 << 20, 'b'));
  Write("www/site/big.dat", "old big");
  MakeOld("www/site/big.dat");
  source_ = Tree("site");
  // Files may grow to 64 KiB only: a longer copy fails half-way.
  faulty_.LimitFileSize(64 * 1024);
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("big.dat") + ": Erreur E/S 27"));
  EXPECT_EQ(Read("www/site/big.dat"), "old big");
  EXPECT_EQ(Read("www/site/style.css"), "p {}\n");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, PageInterruptedHalfWayLeavesTheOldPagesWhole) {
  WriteSite({"CIB    ../www", "LAN    fr:_fr", "LAN    en:_en", "TRT    .htm"});
  std::string big;
  for (int i = 0; i < 4096; ++i) big += std::string(62, 'x') + "\r\n";
  Write("site/index123.htm", big);
  Write("www/site/index_en.htm", "old index en");
  source_ = Tree("site");
  faulty_.LimitFileSize(64 * 1024);
  EXPECT_EQ(Run(), "Erreur E/S 27");
  EXPECT_EQ(Read("www/site/index_fr.htm"), "old index fr");
  EXPECT_EQ(Read("www/site/index_en.htm"), "old index en");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, FullDiskMakesCopiesAndPagesFailAndTheOldFilesStayWhole) {
  WriteSite({"CIB    ../full", "LAN    fr:_fr", "TRT    .htm"});
  Write("site/big.dat", std::string(64 * 1024, 'b'));
  source_ = Tree("site");
  Write("full/site/big.dat", "old big");
  MakeOld("full/site/big.dat");
  Write("full/site/index_fr.htm", "old index fr");
  faulty_.FailWritesBelow(At("full"), ENOSPC);
  // The copy fails and the run goes on; the page then ends it.
  EXPECT_EQ(Run(), kErrDiskFull);
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("big.dat") + ": " + kErrDiskFull));
  EXPECT_EQ(last_location_, At("site/../full/site/index_fr.htm"));
  EXPECT_EQ(Read("full/site/big.dat"), "old big");
  EXPECT_EQ(Read("full/site/index_fr.htm"), "old index fr");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, NthWriteFailsWithTheSystemsReason) {
  WriteSite({"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"});
  // The map files take the first writes when they close; the pages follow.
  faulty_.FailWrite(3, EIO);
  EXPECT_EQ(Run(), "Erreur E/S 5");
  EXPECT_EQ(last_location_, At("site/../www/site/index_fr.htm"));
  EXPECT_EQ(Read("www/site/index_fr.htm"), "old index fr");
  EXPECT_EQ(Read("www/site/sub/page_fr.htm"), "old sub fr");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, TargetDirectoryThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> project;
    const char* read_only;  // below the root
    std::string where;      // the place the error names, below the root
    std::string error;
  };
  const Case cases[] = {
      {"the information file cannot be made",
       {"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"},
       "www",
       "site/site.mvf, ligne 2",
       kErrAccessDenied},
      // The mirror cannot be made, so the page's directory is missing.
      {"the mirror cannot be made",
       {"CIB    ../www2", "LAN    fr:_fr", "TRT    .htm"},
       "www2",
       "site/../www2/site/index_fr.htm",
       kErrBadFileName},
      {"the mirror cannot be written",
       {"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"},
       "www/site",
       "site/../www/site/index_fr.htm",
       kErrAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_.RemoveAll(At("www2"));
    WriteSite(c.project);
    memory_.AddDirectory(At("www2"));
    memory_.SetPermissions(At(c.read_only), 0555);
    EXPECT_EQ(Run(), c.error);
    EXPECT_EQ(last_location_, At(c.where));
    memory_.SetPermissions(At(c.read_only), 0755);
    EXPECT_EQ(Read("www/site/index_fr.htm"), "old index fr");
    EXPECT_EQ(Read("www/site/sub/page_fr.htm"), "old sub fr");
    EXPECT_THAT(Tree("www2"), IsEmpty());
    ExpectSourcesUntouched();
  }
}

TEST_F(FaultTest, TemplateThatCannotBeRead) {
  WriteSite();
  memory_.SetPermissions(Src("index123.htm"), 0);
  EXPECT_EQ(Run(), kErrAccessDenied);
  EXPECT_EQ(last_location_, Src("index123.htm"));
  memory_.SetPermissions(Src("index123.htm"), 0644);
  // It ends the map pass: no page is made or replaced.
  EXPECT_EQ(Read("www/site/index_fr.htm"), "old index fr");
  EXPECT_EQ(Read("www/site/sub/page_fr.htm"), "old sub fr");
  EXPECT_EQ(Read("www/journal.txt").find("<TRT> " + Src("sub/")), std::string::npos);
  ExpectSourcesUntouched();
}

}  // namespace
}  // namespace morvane
