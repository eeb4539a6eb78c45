/*
 * Tests the entries that WriteMapEntries appends to map1.inc and map2.inc for each page, comparing
 * them with lines built by hand, and then a whole run in which pages include map1.inc. SiteMapTest
 * sets the level and directory variables itself and calls WriteMapEntries directly, so each test
 * chooses the order of levels. The maps are closed and read back only at the end, so each test
 * compares their whole bytes.
 */
#include "template/site_map.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/messages.h"
#include "platform/posix_platform.h"
#include "template/template_processor.h"
#include "tests/engine_fixture.h"
#include "tests/recording_front_end.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// Every line, the last one too, ends with CRLF.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The entry lines of one language, as the including page's processor will
// find them: "$£", the code, then the line's text.
class Entries {
 public:
  // The prefix is the one-byte Windows-1252 marker start followed by the code exactly as given,
  // with its case unchanged.
  explicit Entries(const std::string& code) : p_("$\xA3" + code) {}

  std::string SectionClose() const { return p_ + "   </td></tr></table><br>"; }
  std::string SectionOpen() const {
    return p_ +
           "   <table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\"><tr><td "
           "background=\"$$RACINE$$$$MAP2COIN$$\" width=\"20\"><td align=\"center\" "
           "bgcolor=\"$$MAP2COLBGTITRE$$\"><b>";
  }
  std::string SectionHeading(const std::string& label) const {
    return p_ + "   <font color=\"$$MAP2COLTXTTITRE$$\">" + label + "</font>";
  }
  std::string SectionLink(const std::string& link, const std::string& label) const {
    return p_ + "   <a href=\"$$RACINE$$" + link +
           "\" target=\"_top\"><font color=\"$$MAP2COLTXTTITRE$$\">" + label + "</font></a>";
  }
  std::string SectionBody() const {
    return p_ +
           "   </b></td></tr><tr><td bgcolor=\"$$MAP2COLBGTITRE$$\" "
           "width=\"20\">&nbsp;</td><td>";
  }
  std::string ItemOpen() const { return p_ + "   <li>"; }
  std::string ItemHeading(const std::string& label) const { return p_ + "   " + label; }
  std::string ItemLink(const std::string& link, const std::string& label) const {
    return p_ + "   <a href=\"$$RACINE$$" + link + "\" target=\"_top\">" + label + "</a>";
  }
  std::string ItemClose() const { return p_ + "   </li>"; }
  std::string ListHeading(const std::string& label) const {
    return p_ + "   <li>" + label + "</li>";
  }

 private:
  std::string p_;
};

const Entries fr("fr");
const Entries en("en");

// Pages of a site in french and english are entered one after another, as
// the map pass meets them; the maps are compared whole at the end.
class SiteMapTest : public ::testing::Test {
 protected:
  SiteMapTest() {
    engine_.state.Reset("Morvane 1.0.0", "01/02/2024");
    engine_.state.source_root = dir_ / "site";
    AddLanguage("fr", "_fr");
    AddLanguage("en", "_en");
    engine_.state.map1_file = engine_.files.OpenWrite(dir_ / "map1.inc", WriteMode::kCreate);
    engine_.state.map2_file = engine_.files.OpenWrite(dir_ / "map2.inc", WriteMode::kCreate);
  }

  void AddLanguage(const std::string& code, const std::string& suffix) {
    Language language;
    language.code = code;
    language.suffix = suffix;
    engine_.state.languages.push_back(std::move(language));
  }

  // Replaces the value of the first variable with that name, or appends a new one; WriteMapEntries
  // finds TITLE variables by scanning the whole table.
  void SetVariable(const std::string& name, const std::string& value) {
    for (auto& variable : engine_.state.variables) {
      if (variable.name == name) {
        variable.value = value;
        return;
      }
    }
    engine_.state.variables.push_back({name, value});
  }

  // Puts the walker's path variables where the directory `chemin` ("a/b/")
  // is, and returns the template's path there.
  std::string EnterDirectory(int level, const std::string& chemin, const std::string& file) {
    engine_.state.variables[kCheminNiveau].value = std::to_string(level);
    engine_.state.variables[kChemin].value = chemin;
    // The last directory of the path gives the default label: "site" for a root page, "api" under
    // docs/api/.
    return engine_.state.source_root + "/" + chemin + file;
  }

  // Enters one page in the maps.
  void Enter(int level, const std::string& chemin, const std::string& file, bool heading,
             bool in_fr, bool in_en) {
    const std::string path = EnterDirectory(level, chemin, file);
    engine_.state.languages[0].present = in_fr;
    engine_.state.languages[1].present = in_en;
    WriteMapEntries(engine_, path, heading);
  }

  // Closes the maps and returns their bytes.
  std::pair<std::string, std::string> Maps() {
    // Closing the writers before reading puts every written line in the files; resetting leaves no
    // open writer in the state.
    engine_.state.map1_file->Close();
    engine_.state.map2_file->Close();
    engine_.state.map1_file.reset();
    engine_.state.map2_file.reset();
    return {dir_.Read("map1.inc"), dir_.Read("map2.inc")};
  }

  ::morvane::testing::TempDir dir_;
  PosixPlatform fs_;
  ::morvane::testing::RecordingFrontEnd ui_;
  Engine engine_{fs_, ui_};
};

TEST_F(SiteMapTest, FirstPageTwoLevelsDownOpensTwoLists) {
  // The level goes from 0 straight to 2, so each map opens two lists. "callsabc" loses "abc", and
  // since there is no TITLEfr the label is the directory "api". The absent en page adds nothing.
  Enter(2, "docs/api/", "callsabc.htm", false, true, false);
  const auto [map1, map2] = Maps();
  const std::string entries =
      Lines({fr.ItemOpen(), fr.ItemLink("docs/api/calls_fr.htm", "api"), fr.ItemClose()});
  EXPECT_EQ(map1, Lines({"<ul>", "<ul>"}) + entries);
  EXPECT_EQ(map2, Lines({"<ul>", "<ul>"}) + entries);
  EXPECT_EQ(engine_.state.previous_level, 2);
}

TEST_F(SiteMapTest, RootPagesThenAFirstSection) {
  // The language titles are empty here, so "Accueil" differs from the default and labels the fr
  // entry; en has no TITLEen and takes "site".
  SetVariable("TITLEfr", "Accueil");
  Enter(0, "", "index_xx.htm", false, true, true);
  // An empty TITLEfr equals the empty default title, so the heading falls back to the label
  // "site".
  SetVariable("TITLEfr", "");
  // A heading is listed in every language even though no language is present.
  Enter(0, "", "plan_xx.htm", true, false, false);
  SetVariable("TITLEfr", "Nouvelles");
  // Going from level 0 to level 1 opens one list; at level 1, map2 gets a table section for each
  // language instead of item lines.
  Enter(1, "news/", "index_xx.htm", false, true, false);
  SetVariable("TITLEfr", "");
  // The previous level is now 1, so each language's section is closed before its new one opens.
  Enter(1, "more/", "index_xx.htm", true, false, false);
  const auto [map1, map2] = Maps();
  EXPECT_EQ(map1, Lines({
                      // Root pages carry no item lines.
                      fr.ItemLink("index_fr.htm", "Accueil"),
                      en.ItemLink("index_en.htm", "site"),
                      fr.ListHeading("site"),
                      en.ListHeading("site"),
                      "<ul>",
                      fr.ItemOpen(),
                      fr.ItemLink("news/index_fr.htm", "Nouvelles"),
                      fr.ItemClose(),
                      fr.ListHeading("more"),
                      en.ListHeading("more"),
                  }));
  EXPECT_EQ(map2, Lines({
                      fr.ItemLink("index_fr.htm", "Accueil"),
                      en.ItemLink("index_en.htm", "site"),
                      fr.ItemHeading("site"),
                      en.ItemHeading("site"),
                      "<ul>",
                      // After root pages only, no section is open yet.
                      fr.SectionOpen(),
                      fr.SectionLink("news/index_fr.htm", "Nouvelles"),
                      fr.SectionBody(),
                      // Every language gets the frame; absent ones no title.
                      en.SectionOpen(),
                      en.SectionBody(),
                      fr.SectionClose(),
                      fr.SectionOpen(),
                      fr.SectionHeading("more"),
                      fr.SectionBody(),
                      en.SectionClose(),
                      en.SectionOpen(),
                      en.SectionHeading("more"),
                      en.SectionBody(),
                  }));
}

TEST_F(SiteMapTest, DeepPagesThenBackToASection) {
  Enter(1, "a/", "index_xx.htm", false, true, true);
  // "pagexxxx" loses its last three characters and becomes "pagex_en.htm"; only en is present, so
  // fr writes nothing.
  Enter(2, "a/b/", "pagexxxx.htm", false, false, true);
  // At level 3 the heading gets item lines in map2 for both languages, because a heading counts as
  // listed.
  Enter(3, "a/b/c/", "deep_xx.htm", true, false, false);
  // A section page present in no language.
  Enter(1, "d/", "index_xx.htm", false, false, false);
  // Going back from level 3 to level 1 closes two lists in each map. map1 then holds nothing for
  // the last page, while map2 still closes and reopens each language's section without a title.
  const auto [map1, map2] = Maps();
  EXPECT_EQ(map1, Lines({
                      "<ul>",
                      fr.ItemOpen(),
                      fr.ItemLink("a/index_fr.htm", "a"),
                      fr.ItemClose(),
                      en.ItemOpen(),
                      en.ItemLink("a/index_en.htm", "a"),
                      en.ItemClose(),
                      "<ul>",
                      en.ItemOpen(),
                      en.ItemLink("a/b/pagex_en.htm", "b"),
                      en.ItemClose(),
                      "<ul>",
                      fr.ListHeading("c"),
                      en.ListHeading("c"),
                      "</ul>",
                      "</ul>",
                  }));
  EXPECT_EQ(map2, Lines({
                      "<ul>",
                      fr.SectionOpen(),
                      fr.SectionLink("a/index_fr.htm", "a"),
                      fr.SectionBody(),
                      en.SectionOpen(),
                      en.SectionLink("a/index_en.htm", "a"),
                      en.SectionBody(),
                      "<ul>",
                      en.ItemOpen(),
                      en.ItemLink("a/b/pagex_en.htm", "b"),
                      en.ItemClose(),
                      "<ul>",
                      fr.ItemOpen(),
                      fr.ItemHeading("c"),
                      fr.ItemClose(),
                      en.ItemOpen(),
                      en.ItemHeading("c"),
                      en.ItemClose(),
                      "</ul>",
                      "</ul>",
                      fr.SectionClose(),
                      fr.SectionOpen(),
                      fr.SectionBody(),
                      en.SectionClose(),
                      en.SectionOpen(),
                      en.SectionBody(),
                  }));
  EXPECT_EQ(engine_.state.previous_level, 1);
}

TEST_F(SiteMapTest, ExcludedPageLeavesTheLevelOfTheLastPageEntered) {
  engine_.state.map_depth = 2;
  Enter(1, "a/", "index_xx.htm", false, true, false);
  // Only the variables are set here; ProcessTemplate reads the template itself in the map pass.
  const std::string excluded = EnterDirectory(3, "a/b/c/", "hide_xx.htm");
  // The map level directive gives 3, which is above map_depth, so reading stops there and no
  // entries are written.
  dir_.Write("site/a/b/c/hide_xx.htm",
             "$\xA3\xA3"
             "L:fr\r\n$\xA3\xA3"
             "M:3");
  ProcessTemplate(engine_, excluded, Pass::kMap);
  EXPECT_EQ(engine_.state.previous_level, 1);
  // Going from level 1 to level 2 opens a single list, as if the excluded page had never been
  // read.
  Enter(2, "a/b/", "page_xx.htm", false, true, false);
  const auto [map1, map2] = Maps();
  EXPECT_EQ(map1,
            Lines({"<ul>", fr.ItemOpen(), fr.ItemLink("a/index_fr.htm", "a"), fr.ItemClose(),
                   "<ul>", fr.ItemOpen(), fr.ItemLink("a/b/page_fr.htm", "b"), fr.ItemClose()}));
}

TEST_F(SiteMapTest, LabelIsThePageTitleUnlessItIsTheLanguagesDefault) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;  // TITLEfr
    std::string title;                    // the language's default title
    std::string label;
  };
  // The label is the directory "guide" unless TITLEfr exists and differs from the default title,
  // so an empty TITLEfr under the default "Accueil" gives an empty label.
  const Case cases[] = {
      {"no title variable", std::nullopt, "", "guide"},
      {"the default title", "Accueil", "Accueil", "guide"},
      {"its own title", "Le guide", "Accueil", "Le guide"},
      {"an empty title", "", "Accueil", ""},
      {"an empty title as default", "", "", "guide"},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.state.variables.resize(6);
    if (c.variable) SetVariable("TITLEfr", *c.variable);
    engine_.state.languages[0].title = c.title;
    // Every case is at level 0, so no list lines come between the entries and map1 holds only
    // their links.
    Enter(0, "docs/guide/", "man_xx.htm", false, true, false);
    expected += Lines({fr.ItemLink("docs/guide/man_fr.htm", c.label)});
  }
  EXPECT_EQ(Maps().first, expected);
}

TEST_F(SiteMapTest, TitleVariableNameUsesTheLowerCasedCode) {
  // The marker uses the code as written, but the title variable's name lowercases it, so TITLEfr
  // is read and TITLEFR is ignored.
  engine_.state.languages[0].code = "FR";
  SetVariable("TITLEFR", "upper");
  SetVariable("TITLEfr", "lower");
  // The directory variable is empty, so the link is only the page name, and the suffix stays "_fr"
  // as it was added.
  Enter(0, "", "ab.htm", false, true, false);
  // A name shorter than three characters before its extension leaves
  // only the suffix and the extension.
  EXPECT_EQ(Maps().first, Lines({Entries("FR").ItemLink("_fr.htm", "lower")}));
}

TEST_F(SiteMapTest, LevelThatIsNoIntegerEndsTheRun) {
  // A previous level of 4 shows that the failed call leaves the level as it was.
  engine_.state.previous_level = 4;
  // The level cannot be parsed, so the call throws before it writes any list line, and both maps
  // stay empty.
  engine_.state.variables[kCheminNiveau].value = "deux";
  try {
    WriteMapEntries(engine_, engine_.state.source_root + "/a_xx.htm", false);
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.what(), std::string(kErrNotIntegerA) + "deux" + kErrNotIntegerB);
  }
  EXPECT_EQ(engine_.state.previous_level, 4);
  EXPECT_EQ(Maps(), std::make_pair(std::string(), std::string()));
}

// A whole run: pages that include map1.inc get their own language's entries,
// with the links made relative to each page's directory.
class SiteMapRunTest : public ::morvane::testing::EngineTest {};

TEST_F(SiteMapRunTest, IncludedMapGivesEachPageItsLanguagesEntries) {
  tmp_.Write("www/.keep", "");
  // The VAR lines give Accueil and Home, yet the root page's entries below carry "site", as
  // WriteMapEntries does when a title equals the language's default.
  WriteProject({"CIB    ../www", "MAP    3", "LAN    fr:_fr", "LAN    en:_en", "TRT    .htm",
                "SKP    .inc", "SKP    .mvf", "VAR    $$TITLEfr$$=Accueil",
                "VAR    $$TITLEen$$=Home", "INC    MAP1=map1.inc"});
  tmp_.Write("site/index_xx.htm", Lines({"$\xA3\xA3"
                                         "L:fr",
                                         "$\xA3\xA3"
                                         "L:en",
                                         "$$INC:MAP1$$"}));
  // This template's project line sets TITLEfr to "Guide FR" before its entries are written, so the
  // fr entry carries that label while en keeps "docs".
  tmp_.Write("site/docs/guide_xx.htm",
             Lines({"$\xA3\xA3"
                    "L:fr",
                    "$\xA3\xA3"
                    "L:en",
                    "$\xA3-> $ VAR    $$TITLEfr$$=Guide FR", "$$INC:MAP1$$"}));
  // This page is present in en only, so it adds no fr entry.
  tmp_.Write("site/docs/news_xx.htm", Lines({"$\xA3\xA3"
                                             "L:en",
                                             "$$INC:MAP1$$"}));
  ASSERT_EQ(Run(), "") << last_location_;

  EXPECT_EQ(tmp_.Read("site/map1.inc"),
            Lines({fr.ItemLink("index_fr.htm", "site"), en.ItemLink("index_en.htm", "site"), "<ul>",
                   fr.ItemOpen(), fr.ItemLink("docs/guide_fr.htm", "Guide FR"), fr.ItemClose(),
                   en.ItemOpen(), en.ItemLink("docs/guide_en.htm", "docs"), en.ItemClose(),
                   en.ItemOpen(), en.ItemLink("docs/news_en.htm", "docs"), en.ItemClose()}));
  const std::string map2 = tmp_.Read("site/map2.inc");
  // map2 is checked only by its end, where the section table is closed once the run is over.
  EXPECT_TRUE(map2.ends_with("\r\n</td></tr></table>\r\n")) << map2;

  // The directive lines, and in the guide page also the project line, leave empty lines. The
  // included entries follow without their marker prefix, and the include line's own empty line
  // comes last. $$RACINE$$ resolves to nothing at the root and to "../" in docs.
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"),
            Lines({"", "", "<a href=\"index_fr.htm\" target=\"_top\">site</a>", "<ul>", "<li>",
                   "<a href=\"docs/guide_fr.htm\" target=\"_top\">Guide FR</a>", "</li>", ""}));
  EXPECT_EQ(
      tmp_.Read("www/site/docs/guide_en.htm"),
      Lines({"", "", "", "<a href=\"../index_en.htm\" target=\"_top\">site</a>", "<ul>", "<li>",
             "<a href=\"../docs/guide_en.htm\" target=\"_top\">docs</a>", "</li>", "<li>",
             "<a href=\"../docs/news_en.htm\" target=\"_top\">docs</a>", "</li>", ""}));
}

}  // namespace
}  // namespace morvane
