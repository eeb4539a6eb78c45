/*
 * Runs the dispatcher through whole engine runs. Each test writes a project file and source files
 * under the temporary site directory, calls Run, and checks three things: the status lines, the
 * pages and copies under www, and the error text Run returns. A status line is a six-character tag
 * followed by a source path, and LinesFor gathers the tags for one file. The tests cover skip and
 * treat patterns, the two-second rule for unchanged copies, replace questions, failed copies, page
 * names per language, variables between templates, and what a failed template leaves behind.
 */
#include "walk/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/messages.h"
#include "tests/engine_fixture.h"

namespace morvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::EngineTest;
namespace fs = std::filesystem;

// The file time `seconds` after the epoch.
fs::file_time_type AtSeconds(std::int64_t seconds) {
  // from_sys turns a system-clock instant into the file clock, the form that fs::last_write_time
  // takes.
  return fs::file_time_type::clock::from_sys(std::chrono::system_clock::time_point(
      std::chrono::seconds(seconds)));
}

class DispatcherTest : public EngineTest {
 protected:
  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }
  void Project(std::initializer_list<std::string> extra) {
    // The first project line makes www the target root; the extra lines follow it, each ended by
    // CRLF.
    std::vector<std::string> lines = {"CIB    " + tmp_.path() + "/www"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    // The project file lies in the source directory, so the run also copies it, as the CPY line
    // for site.mvf shows.
    ui_.project_path = tmp_.Write("site/site.mvf", text);
  }
  std::vector<std::string> LinesFor(const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& line : ui_.status_lines) {
      // A line counts only when everything after its six-character tag equals the full source
      // path, as in "<TRT> " + Src("a.htm"). Only the tag is kept.
      if (line.size() > 6 && line.substr(6) == Src(name)) found.push_back(line.substr(0, 6));
    }
    return found;
  }
};

TEST_F(DispatcherTest, SkipComesBeforeTreatAndPatternsIgnoreAsciiCase) {
  // "DRAFT.HTM" and ".HTM" both match draft.htm when ASCII case is ignored, so this line pits skip
  // against treat.
  Project({"SKP    DRAFT.HTM", "TRT    .HTM", "TRT    img/x.gif", "LAN    fr:_fr"});
  tmp_.Write("site/draft.htm", "d\r\n");
  tmp_.Write("site/page123.htm", "p\r\n");
  tmp_.Write("site/\xC3\xA9t\xC3\xA9" "000.HTM", "e\r\n");
  tmp_.Write("site/img/x.gif", "g\r\n");
  ASSERT_EQ(Run(), "");
  // A treated file gets two TRT lines, one per pass. draft.htm gets two SKP lines instead, because
  // skip is checked first.
  EXPECT_THAT(LinesFor("draft.htm"), ElementsAre("<SKP> ", "<SKP> "));
  EXPECT_THAT(LinesFor("page123.htm"), ElementsAre("<TRT> ", "<TRT> "));
  EXPECT_THAT(LinesFor("\xE9t\xE9" "000.HTM"), ElementsAre("<TRT> ", "<TRT> "));
  EXPECT_THAT(LinesFor("img/x.gif"), ElementsAre("<TRT> ", "<TRT> "));
  EXPECT_THAT(LinesFor("site.mvf"), ElementsAre("<CPY> "));
  // Each page name drops the characters before the extension and puts the language suffix there.
  // page123.htm becomes page_fr.htm and x.gif becomes _fr.gif, and the extension keeps its own
  // case.
  EXPECT_EQ(tmp_.Read("www/site/page_fr.htm"), "p\r\n");
  EXPECT_EQ(tmp_.Read("www/site/\xC3\xA9t\xC3\xA9_fr.HTM"), "e\r\n");
  EXPECT_EQ(tmp_.Read("www/site/img/_fr.gif"), "g\r\n");
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/draft.htm"));
}

TEST_F(DispatcherTest, UnchangedMeansSameTwoSecondStep) {
  Project({});
  // Both times are rounded down to a two-second step: 0 and 1.9 s after an
  // even second are equal.
  const auto even = AtSeconds(1614852000);  // 2021-03-04 10:00:00 UTC
  struct Case {
    const char* name;
    // For example, 1900 gives the target a time 1.9 s after the source's even second.
    std::chrono::milliseconds target_offset;  // of the target's time; < 0: no target
    const char* tag;
  };
  const Case cases[] = {
      {"same.txt", std::chrono::milliseconds(0), "<!CP> "},
      {"near.txt", std::chrono::milliseconds(1900), "<!CP> "},
      {"next.txt", std::chrono::milliseconds(2000), "<CPY> "},
      {"none.txt", std::chrono::milliseconds(-1), "<CPY> "},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    tmp_.Write("site/" + name, "new");
    fs::last_write_time(tmp_ / ("site/" + name), even);
    // A negative offset writes no target, so none.txt has nothing to compare against.
    if (c.target_offset.count() >= 0) {
      tmp_.Write("www/site/" + name, "old");
      fs::last_write_time(tmp_ / ("www/site/" + name), even + c.target_offset);
    }
  }
  // The answer is kYes, so a file that counts as changed is always replaced and only the time rule
  // decides.
  ui_.replace_answer = ReplaceAnswer::kYes;
  ASSERT_EQ(Run(), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(LinesFor(c.name), ElementsAre(c.tag));
    // A skipped copy leaves "old" in the target, and a made one writes "new".
    EXPECT_EQ(tmp_.Read(std::string("www/site/") + c.name),
              std::string(c.tag) == "<!CP> " ? "old" : "new");
  }
}

TEST_F(DispatcherTest, ReplacingAFileIsAskedAndCanBeRefused) {
  Project({});
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    tmp_.Write(std::string("site/") + name, "new");
    tmp_.Write(std::string("www/site/") + name, "old");
    // The targets get an older time than the fresh sources, so each one counts as changed and
    // replacing it is asked.
    fs::last_write_time(tmp_ / (std::string("www/site/") + name), AtSeconds(1614816000));
  }
  ui_.replace_answer = ReplaceAnswer::kNo;
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(tmp_.Read("www/site/a.txt"), "old");
  // The question names the target path, not the source.
  EXPECT_THAT(ui_.replace_questions, Contains(tmp_.path() + "/www/site/a.txt"));
  ui_.replace_questions.clear();
  ui_.replace_answer = ReplaceAnswer::kYesToAll;
  ASSERT_EQ(Run(), "");
  // a.txt is still old and is asked again. kYesToAll then answers for b.txt and c.txt, so only one
  // question is put.
  EXPECT_THAT(ui_.replace_questions, ElementsAre(tmp_.path() + "/www/site/a.txt"));
  EXPECT_EQ(tmp_.Read("www/site/c.txt"), "new");
}

TEST_F(DispatcherTest, AFailedCopyIsReportedAndTheRunGoesOn) {
  Project({});
  tmp_.Write("site/a.txt", "new");
  tmp_.Write("site/b.txt", "b");
  // A directory now sits where the copy of a.txt must go, so that copy fails.
  tmp_.Write("www/site/a.txt/inside", "a directory where the copy should go");
  ASSERT_EQ(Run(), "");
  ASSERT_EQ(ui_.copy_errors.size(), 1u);
  // rfind at position 0 tests a prefix: the error starts with the source path and ": ".
  EXPECT_EQ(ui_.copy_errors[0].rfind(Src("a.txt") + ": ", 0), 0u);
  EXPECT_EQ(tmp_.Read("www/site/b.txt"), "b");
}

TEST_F(DispatcherTest, TemplatesWithoutLanguagesMakeNoPage) {
  Project({"TRT    .htm"});
  tmp_.Write("site/page123.htm", "p\r\n");
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(LinesFor("page123.htm"), ElementsAre("<TRT> ", "<TRT> "));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp_ / "www/site")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only the map files and the copied project remain, because with no LAN line the treated file
  // makes no page.
  EXPECT_THAT(names, ElementsAre("map1.inc", "map2.inc", "site.mvf"));
}

TEST_F(DispatcherTest, TwoLanguagesWritingOnePageEndTheRun) {
  Project({"TRT    .htm", "LAN    fr:_x", "LAN    en:_x"});
  tmp_.Write("site/page123.htm", "p\r\n");
  // Both suffixes give page_x.htm. The second language to write it ends the run, and Run returns
  // the page's path after kErrSamePage.
  EXPECT_EQ(Run(), kErrSamePage + tmp_.path() + "/www/site/page_x.htm");
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/page_x.htm"));
}

TEST_F(DispatcherTest, FileDateAndProjectValuesBeforeEveryTemplate) {
  Project({"TRT    .htm", "LAN    fr:_fr", "VAR    $$X$$=projet"});
  tmp_.Write("site/a000.htm", "$$DATEFICHIER$$ $$X$$ $$Y$$\r\n$\xA3-> $ VAR    $$X$$=a\r\n"
                             "$\xA3-> $ VAR    $$Y$$=a\r\n");
  tmp_.Write("site/b000.htm", "$$X$$ $$Y$$\r\n");
  fs::last_write_time(tmp_ / "site/a000.htm", AtSeconds(1614816000));  // 2021-03-04 UTC
  ASSERT_EQ(Run(), "");
  // Y was set by the same template in the map pass already.
  EXPECT_EQ(tmp_.Read("www/site/a_fr.htm"), "03/04/21 projet a\r\n\r\n\r\n");
  // X comes back from the project; Y, which the project does not name, stays.
  EXPECT_EQ(tmp_.Read("www/site/b_fr.htm"), "projet a\r\n");
}

// The project path is read again before every template: a path changed in
// the middle of a run is the one the later templates take their values from.
TEST_F(DispatcherTest, ProjectPathChangedDuringTheRunIsTheOneReadNext) {
  Project({"LAN    fr:_fr", "TRT    .htm", "VAR    $$X$$=one"});
  const std::string other = tmp_.Write("other/other.mvf", "VAR    $$X$$=two\r\n");
  tmp_.Write("site/a111.htm", "$$X$$\r\n");
  tmp_.Write("site/b111.htm", "$$X$$\r\n");
  // on_pump runs when the walk pumps events. The second TRT line for b111.htm starts b's page
  // pass, and the switch happens exactly then.
  ui_.on_pump = [&] {
    const std::string treat_b = "<TRT> " + Src("b111.htm");
    if (!ui_.status_lines.empty() && ui_.status_lines.back() == treat_b &&
        std::count(ui_.status_lines.begin(), ui_.status_lines.end(), treat_b) == 2) {
      ui_.project_path = other;
    }
  };
  ASSERT_EQ(Run(), "");
  // a111.htm was treated before the switch, so it took "one" from the first project.
  EXPECT_EQ(tmp_.Read("www/site/a_fr.htm"), "one\r\n");
  EXPECT_EQ(tmp_.Read("www/site/b_fr.htm"), "two\r\n");
}

TEST_F(DispatcherTest, AFailedTemplateNamesItsLine) {
  Project({"TRT    .htm", "LAN    fr:_fr"});
  tmp_.Write("site/page123.htm", "new\r\n$\xA3\xA3" "D:x\r\n");
  EXPECT_EQ(Run(), "'x' n'est pas une valeur enti\xE8re correcte");
  // last_location_ names the source file and the line of the template that failed.
  EXPECT_EQ(last_location_, Src("page123.htm") + ", ligne 2");
}

TEST_F(DispatcherTest, AFailedTemplateLeavesTheOldPagesWholeAndNoTemporaryFile) {
  Project({"TRT    .htm", "LAN    fr:_fr", "LAN    en:_en", "INC    GONE=gone.inc"});
  tmp_.Write("www/site/page_fr.htm", "old fr");
  tmp_.Write("www/site/page_en.htm", "old en");
  tmp_.Write("site/page123.htm", "new\r\n$$INC:GONE$$\r\n");
  EXPECT_EQ(Run(), "Fichier introuvable");
  EXPECT_EQ(tmp_.Read("www/site/page_fr.htm"), "old fr");
  EXPECT_EQ(tmp_.Read("www/site/page_en.htm"), "old en");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(tmp_ / "www/site")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // Only the map files and the two old pages are there, so the run left no temporary file behind.
  EXPECT_THAT(names, ElementsAre("map1.inc", "map2.inc", "page_en.htm", "page_fr.htm"));
}

}  // namespace
}  // namespace morvane
