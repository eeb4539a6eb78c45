/*
 * Runs whole generations against a small temporary site. The checks cover the status lines and
 * information file in walking order, the progress positions, the files written to the target and
 * the state left behind. Error cases check which message ends a run and whether the map files had
 * been made by then. Hooks on the event pump check an interruption and a refused second run.
 */
#include "run/generation_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/messages.h"
#include "core/activity_log.h"
#include "tests/engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::EngineTest;

// "//index.mvf" keeps its directory part "//" because another "/" comes before the last one, and
// dropping one trailing separator leaves "/". A path with no "/" gives an empty root.
TEST(SourceRootOf, IsTheProjectDirectoryWithoutItsSeparator) {
  EXPECT_EQ(SourceRootOf("/home/me/site/index.mvf"), "/home/me/site");
  EXPECT_EQ(SourceRootOf("/index.mvf"), "");
  EXPECT_EQ(SourceRootOf("//index.mvf"), "/");
  EXPECT_EQ(SourceRootOf("index.mvf"), "");
}

// The numbers go in as given, so the processed count may exceed the total.
TEST(FinalMessages, Texts) {
  EXPECT_EQ(FinalMessage(9, 7),
            "<INF> Et voil\xE0! 9 fichiers copi\xE9s ou trait\xE9s (sur 7).");
  EXPECT_EQ(InterruptionMessage(0, 12),
            "<INF> Interruption demand\xE9" "e. 0 fichiers copi\xE9s ou trait\xE9s sur les 12 au total.");
}

// A small site: a template at the root and one level down, a skipped file,
// files to copy (a hidden one among them) and a hidden directory.
class GenerationRunTest : public EngineTest {
 protected:
  // The six files written outside .git, plus site.mvf, make the seven that the run counts; the
  // file under .git is not among them.
  void WriteSite() {
    tmp_.Write("www/.keep", "");
    WriteProject({"CIB    " + tmp_.path() + "/www", "INF    journal.txt", "LAN    fr:_fr",
                  "LAN    en:_en", "SKP    .bak", "TRT    .htm"});
    tmp_.Write("site/index123.htm", "<p>page</p>\r\n");
    tmp_.Write("site/style.css", "p {}\n");
    tmp_.Write("site/.htaccess", "deny\n");
    tmp_.Write("site/notes.bak", "old\n");
    tmp_.Write("site/img/logo.gif", "GIF89a");
    tmp_.Write("site/sub/page456.htm", "sub\r\n");
    tmp_.Write("site/.git/config", "hidden\n");
  }
  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }
};

// The map pass logs only templates and skipped files. The build pass logs every file, putting a
// directory's files, in byte order, before its subdirectories. map1.inc and map2.inc are made
// after the count, so nine files are processed out of seven counted, and the expected positions
// rise from 100 by about 143 per file, past 1100.
TEST_F(GenerationRunTest, FirstRunLogsEveryDecisionInWalkingOrder) {
  WriteSite();
  ASSERT_EQ(Run(), "");
  const std::vector<std::string> after_read = {
      // map pass
      "<TRT> " + Src("index123.htm"),
      "<SKP> " + Src("notes.bak"),
      "<TRT> " + Src("sub/page456.htm"),
      // build pass
      "<CPY> " + Src(".htaccess"),
      "<TRT> " + Src("index123.htm"),
      "<CPY> " + Src("map1.inc"),
      "<CPY> " + Src("map2.inc"),
      "<SKP> " + Src("notes.bak"),
      "<CPY> " + Src("site.mvf"),
      "<CPY> " + Src("style.css"),
      "<CPY> " + Src("img/logo.gif"),
      "<TRT> " + Src("sub/page456.htm"),
      // the map files, created after the count, are two more than counted
      "<INF> Et voil\xE0! 9 fichiers copi\xE9s ou trait\xE9s (sur 7).",
  };
  std::vector<std::string> all = {kMsgFirstRead};
  all.insert(all.end(), after_read.begin(), after_read.end());
  EXPECT_THAT(ui_.status_lines, ElementsAreArray(all));

  // The first message is shown only; the information file has the others.
  std::string journal = "Cr\xE9" "ation du fichier INF : 11/14/23 22:13:20\r\n";
  for (const std::string& line : after_read) journal += line + "\r\n";
  EXPECT_EQ(tmp_.Read("www/journal.txt"), journal);

  EXPECT_THAT(ui_.positions,
              ElementsAre(50, 100, 242, 385, 528, 671, 814, 957, 1100, 1242, 1385));
  EXPECT_EQ(ui_.shows, 1);
  EXPECT_EQ(ui_.colors.size(), all.size());

  // Templates are written once per language, with the digits before the extension replaced by the
  // language suffix. Skipped files and hidden directories never reach the target.
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "<p>page</p>\r\n");
  EXPECT_EQ(tmp_.Read("www/site/index_en.htm"), "<p>page</p>\r\n");
  EXPECT_EQ(tmp_.Read("www/site/sub/page_en.htm"), "sub\r\n");
  EXPECT_EQ(tmp_.Read("www/site/.htaccess"), "deny\n");
  EXPECT_EQ(tmp_.Read("www/site/img/logo.gif"), "GIF89a");
  EXPECT_EQ(tmp_.Read("www/site/notes.bak"), "<missing>");
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "www/site/.git"));
  EXPECT_EQ(tmp_.Read("site/map2.inc").substr(tmp_.Read("site/map2.inc").size() - 20),
            "</td></tr></table>\r\n");
  // The path variables are back at their root values after the passes.
  EXPECT_EQ(engine_.state.variables[kRacine].value, "");
  EXPECT_EQ(engine_.state.variables[kChemin].value, "");
  EXPECT_EQ(engine_.state.variables[kCheminNiveau].value, "0");
}

// A copy whose source is unchanged is logged with "<!CP>" instead of "<CPY>". A page whose output
// would not change keeps its modification time, here set an hour back. The third run, with a bare
// project, shows that nothing of the earlier runs' languages, patterns, includes, information file
// or depths remains, leaving the six built-ins with the credit line and today's date.
TEST_F(GenerationRunTest, SecondRunStartsFreshAndFindsCopiesUnchanged) {
  WriteSite();
  ASSERT_EQ(Run(), "");
  const auto page_time = std::filesystem::last_write_time(tmp_ / "www/site/index_fr.htm");
  std::filesystem::last_write_time(tmp_ / "www/site/index_fr.htm",
                                   page_time - std::chrono::hours(1));
  ui_.status_lines.clear();
  ASSERT_EQ(Run(), "");
  for (const char* name : {".htaccess", "site.mvf", "style.css", "img/logo.gif"}) {
    EXPECT_THAT(ui_.status_lines, ::testing::Contains("<!CP> " + Src(name))) << name;
  }
  // An unchanged page is left alone, with its old time.
  EXPECT_EQ(std::filesystem::last_write_time(tmp_ / "www/site/index_fr.htm"),
            page_time - std::chrono::hours(1));

  // A project without languages, patterns or information file: nothing of
  // the earlier runs remains.
  WriteProject({"CIB    " + tmp_.path() + "/www2"});
  ASSERT_EQ(Run(), "");
  const RunState& state = engine_.state;
  EXPECT_TRUE(state.languages.empty());
  EXPECT_TRUE(state.treat_list.empty());
  EXPECT_TRUE(state.skip_list.empty());
  EXPECT_TRUE(state.includes.empty());
  EXPECT_EQ(state.info_file_name, "");
  EXPECT_EQ(state.map_depth, 0);
  EXPECT_EQ(state.previous_level, 0);
  EXPECT_EQ(state.variables.size(), 6u);
  EXPECT_EQ(state.variables[kGenerator].value, "Morvane 1.0.0");
  EXPECT_EQ(state.variables[kDate].value, "11/14/23");
  EXPECT_EQ(tmp_.Read("www2/site/index123.htm"), "<p>page</p>\r\n");
}

// Errors from the project read or the target check come before the map files are opened, so
// map1.inc, removed before each case, is still absent; the other errors come later. The first
// status line is always the first-read message, which is logged before the project is read.
TEST_F(GenerationRunTest, ErrorsThatEndARun) {
  struct Case {
    const char* name;
    std::vector<std::string> project;  // lines; "$T" stands for the temporary directory
    std::string error;
    bool maps_written;  // the map files exist after the failure
  };
  const Case cases[] = {
      {"information file in a missing directory", {"CIB    $T/missing", "INF    j.txt"},
       "Nom de fichier incorrect", false},
      {"target changed after the information file", {"CIB    $T/www", "INF    j.txt",
                                                     "CIB    $T/www2"},
       "Fichier introuvable", true},
      {"bad map depth", {"CIB    $T/www", "MAP    2 "},
       "'2 ' n'est pas une valeur enti\xE8re correcte", false},
      {"no target", {"TRT    .htm"}, kErrNoTarget, false},
      {"empty target", {"CIB    "}, kErrNoTarget, false},
      {"target is the source's parent", {"CIB    $T"},
       std::string(kErrTargetHoldsSourceA) + "$T/site" + kErrTargetHoldsSourceB + "$T/site" +
           kErrTargetHoldsSourceC,
       false},
      {"bad level variable", {"CIB    $T/www", "VAR    $$CHEMINNIVEAU$$=un", "TRT    .htm"},
       "'un' n'est pas une valeur enti\xE8re correcte", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmp_.Write("www/.keep", "");
    tmp_.Write("site/sub/x.txt", "");
    std::filesystem::remove(tmp_ / "site/map1.inc");
    auto replace = [&](std::string text) {
      for (std::size_t at; (at = text.find("$T")) != std::string::npos;) {
        text.replace(at, 2, tmp_.path());
      }
      return text;
    };
    std::string lines;
    for (const std::string& line : c.project) lines += replace(line) + "\r\n";
    ui_.project_path = tmp_.Write("site/site.mvf", lines);
    ui_.status_lines.clear();
    EXPECT_EQ(Run(), replace(c.error));
    EXPECT_EQ(ui_.status_lines.at(0), kMsgFirstRead);
    EXPECT_EQ(std::filesystem::exists(tmp_ / "site/map1.inc"), c.maps_written);
  }
}

// Once the maps hold entries from two templates, a third template that fails in the map pass
// leaves both files as they were. The only difference is that map2.inc lacks its closing row,
// which is written only after a whole map pass. The error's location names the failing template
// and its first line.
TEST_F(GenerationRunTest, ErrorInTheMapPassLeavesTheEntriesWrittenBeforeIt) {
  WriteProject({"CIB    " + tmp_.path() + "/www", "LAN    fr:_fr", "LAN    en:_en",
                "TRT    .htm"});
  tmp_.Write("site/a123.htm", "$\xA3\xA3L:fr\r\n<p>a</p>\r\n");
  tmp_.Write("site/sub/b123.htm", "$\xA3\xA3L:en\r\n<p>b</p>\r\n");
  ASSERT_EQ(Run(), "");
  const std::string map1 = tmp_.Read("site/map1.inc");
  const std::string map2 = tmp_.Read("site/map2.inc");
  const std::string map2_end = "</td></tr></table>\r\n";
  ASSERT_TRUE(map2.ends_with(map2_end));

  // A template met after both fails in the map pass: the maps keep what the
  // others wrote, without the end that a whole map pass writes.
  tmp_.Write("site/sub/c123.htm", "$\xA3\xA3" "D:x\r\n");
  EXPECT_EQ(Run(), "'x' n'est pas une valeur enti\xE8re correcte");
  EXPECT_EQ(last_location_, Src("sub/c123.htm") + ", ligne 1");
  EXPECT_EQ(tmp_.Read("site/map1.inc"), map1);
  EXPECT_EQ(tmp_.Read("site/map2.inc"), map2.substr(0, map2.size() - map2_end.size()));
  EXPECT_THAT(map1, HasSubstr("a_fr.htm"));
  EXPECT_THAT(map1, HasSubstr("sub/b_en.htm"));
}

// A missing file's location is its path with no line number. An empty path is refused with
// kErrNoProject before any project file is opened.
TEST_F(GenerationRunTest, MissingOrEmptyProjectPath) {
  tmp_.Write("site/.keep", "");
  ui_.project_path = tmp_ / "site/none.mvf";
  EXPECT_EQ(Run(), "Fichier introuvable");
  EXPECT_EQ(last_location_, tmp_.path() + "/site/none.mvf");
  EXPECT_THAT(ui_.status_lines, ElementsAre(kMsgFirstRead));
  ui_.project_path = "";
  EXPECT_EQ(Run(), kErrNoProject);
}

// The relative target "out" lies inside the source tree and the walk passes over it. The second
// run therefore neither copies the first run's output into itself nor logs any path through it.
TEST_F(GenerationRunTest, TargetInsideTheSourceTreeIsPassedOver) {
  WriteProject({"CIB    out", "TRT    .htm", "LAN    fr:_fr"});
  tmp_.Write("site/index123.htm", "x\r\n");
  ASSERT_EQ(Run(), "");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(tmp_.Read("site/out/site/index_fr.htm"), "x\r\n");
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "site/out/site/out"));
  for (const std::string& line : ui_.status_lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("/out/")));
}

// The hook logs an interruption once three files are processed, and the run does not stop. The
// interruption message, with 3 of 7, lands before the build pass's notes.bak line, the one
// followed by a copy line, and the final message still ends the information file.
TEST_F(GenerationRunTest, InterruptionDuringARunIsLoggedAndTheRunGoesOn) {
  WriteSite();
  bool interrupted = false;
  ui_.on_pump = [&] {
    if (!interrupted && engine_.state.processed_count == 3) {
      interrupted = true;
      LogInterruption(engine_);
    }
  };
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(ui_.end_requests, 1);
  const std::string journal = tmp_.Read("www/journal.txt");
  const std::size_t interruption = journal.find(InterruptionMessage(3, 7) + "\r\n");
  ASSERT_NE(interruption, std::string::npos);
  EXPECT_LT(interruption, journal.find("<SKP> " + Src("notes.bak") + "\r\n<CPY>"));
  EXPECT_EQ(journal.substr(journal.size() - 2 - FinalMessage(9, 7).size()),
            FinalMessage(9, 7) + "\r\n");
}

// While a run is under way, GenerateSite called from the event pump returns false without showing
// the progress window again. Once that run ends, a new run is accepted.
TEST_F(GenerationRunTest, ASecondRunIsRefusedWhileOneIsUnderWay) {
  WriteSite();
  int refused = 0;
  ui_.on_pump = [&] {
    if (!GenerateSite(engine_)) ++refused;
  };
  ASSERT_EQ(Run(), "");
  EXPECT_GT(refused, 0);
  EXPECT_EQ(ui_.shows, 1);
  ui_.on_pump = nullptr;
  ASSERT_EQ(Run(), "");  // refused only while the first one was under way
}

}  // namespace
}  // namespace morvane
