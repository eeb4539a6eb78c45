/*
 * Tests ProcessTemplate through a fixture that builds an Engine over a PosixPlatform, a recording
 * front end and a temporary directory. Build opens one page file per language, runs the build pass
 * and returns each page's bytes after closing it. Map opens both map files around the map pass and
 * returns what they hold. The cases cover the line directives, include lines, condition and output
 * markers, placeholders, code and suffix markers, project lines, and errors that carry a file and
 * line location. MarkupTest repeats the markup as UTF-8 text converted into each project encoding.
 */
#include "template/template_processor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "platform/posix_platform.h"
#include "tests/recording_front_end.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

// Every line followed by CR LF, as the pages are written.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // A CR LF follows every line, the last one included, so Lines({"a", "b"}) gives "a\r\nb\r\n" and
  // an empty list gives "".
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

// Returns a copy of the first exception of type Error (or a type derived from it) that the action
// throws, and nullopt when the action returns normally. Exceptions of any other type propagate to
// the test.
template <typename Error, typename Action>
std::optional<Error> Caught(Action&& action) {
  try {
    action();
  } catch (const Error& e) {
    return e;
  }
  return std::nullopt;
}

// The expected message puts the converted text between the two halves, so NotAnInteger("x")
// compares the whole what() of the error.
std::string NotAnInteger(const std::string& text) {
  return std::string(kErrNotIntegerA) + text + kErrNotIntegerB;
}

class TemplateTest : public ::testing::Test {
 protected:
  // Every test starts from a reset state that holds this generator name and date. The
  // PlaceholdersCodesAndSuffixes cases show $$GENERATOR$$ giving the name and $$CHEMINNIVEAU$$
  // giving "0".
  TemplateTest() { engine_.state.Reset("Morvane 1.0.0", "01/02/2024"); }

  void AddLanguage(const std::string& code, const std::string& suffix) {
    Language language;
    language.code = code;
    language.suffix = suffix;
    engine_.state.languages.push_back(std::move(language));
  }

  // Flags are given in table order. at() throws when more flags are given than there are
  // languages.
  void SetPresence(std::initializer_list<bool> present) {
    std::size_t i = 0;
    for (bool flag : present) engine_.state.languages.at(i++).present = flag;
  }

  void AddVariable(const std::string& name, const std::string& value) {
    engine_.state.variables.push_back({name, value});
  }

  // The value of the variable `name`, or nullopt.
  std::optional<std::string> Variable(const std::string& name) const {
    for (const auto& variable : engine_.state.variables) {
      if (variable.name == name) return variable.value;
    }
    return std::nullopt;
  }

  // Writes an include file below the site and enters it in the include table.
  std::string AddInclude(const std::string& name, const std::string& file,
                         const std::string& text) {
    // Entries are appended, and IncludedLinesAreProcessedInPlaceWithTheCallersState shows that the
    // later of two entries with one name is the one used.
    const std::string path = dir_.Write("site/" + file, text);
    engine_.state.includes.push_back({name, path});
    return path;
  }

  // Every template goes to the same path, so each call overwrites the last one. The map tests use
  // the directory's name, "site", as the heading label.
  std::string WriteTemplate(const std::string& text) {
    return dir_.Write("site/page_xx.htm", text);
  }

  // The build pass over `text`, as the dispatcher makes it: one page per
  // language, opened before and closed after. Returns the pages' bytes.
  std::vector<std::string> Build(const std::string& text) {
    const std::string path = WriteTemplate(text);
    // ProcessTemplate only writes to each language's out_file, so the pages must already be open
    // when it runs.
    OpenPages();
    ProcessTemplate(engine_, path, Pass::kBuild);
    return ClosePages();
  }

  // Pages are named by table index (page0, page1), not by suffix, so two languages with one code
  // still get separate files.
  void OpenPages() {
    for (std::size_t i = 0; i < engine_.state.languages.size(); ++i) {
      engine_.state.languages[i].out_file =
          engine_.files.OpenWrite(PagePath(i), WriteMode::kCreate);
    }
  }

  std::vector<std::string> ClosePages() {
    std::vector<std::string> pages;
    for (std::size_t i = 0; i < engine_.state.languages.size(); ++i) {
      // The file is closed and released before its bytes are read, so that the next Build can
      // reopen the same path.
      engine_.state.languages[i].out_file->Close();
      engine_.state.languages[i].out_file.reset();
      pages.push_back(::morvane::testing::TempDir::ReadFile(PagePath(i)));
    }
    return pages;
  }

  // The path depends only on the index, so every Build reuses the same page files.
  std::string PagePath(std::size_t i) const { return dir_ / ("page" + std::to_string(i)); }

  struct Maps {
    std::string map1;
    std::string map2;
  };

  // The map pass over `text`, with both map files open around it.
  Maps Map(const std::string& text) {
    const std::string path = WriteTemplate(text);
    // The map pass appends its entries to these two files, so both must be open before it starts.
    engine_.state.map1_file = engine_.files.OpenWrite(dir_ / "map1.inc", WriteMode::kCreate);
    engine_.state.map2_file = engine_.files.OpenWrite(dir_ / "map2.inc", WriteMode::kCreate);
    ProcessTemplate(engine_, path, Pass::kMap);
    engine_.state.map1_file->Close();
    engine_.state.map2_file->Close();
    engine_.state.map1_file.reset();
    engine_.state.map2_file.reset();
    return {dir_.Read("map1.inc"), dir_.Read("map2.inc")};
  }

  // Declared first, so that files still open in the engine are released
  // before the directory goes.
  ::morvane::testing::TempDir dir_;
  PosixPlatform fs_;
  ::morvane::testing::RecordingFrontEnd ui_;
  // engine_ takes fs_ and ui_ by reference, and members are built in declaration order, so those
  // two must be declared above it.
  Engine engine_{fs_, ui_};
};

// A template with no lines still makes the map pass write one "<ul>" to map1, because the level is
// 1 and the previous level is 0. It also writes map2's opening and closing frame rows for fr and
// then en.
TEST_F(TemplateTest, EmptyTemplateWritesNothingButStillEntersTheMap) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  EXPECT_EQ(Build(""), (std::vector<std::string>{"", ""}));

  // The variable table is indexed by this constant, and its value is the page's level as text.
  engine_.state.variables[kCheminNiveau].value = "1";
  const Maps maps = Map("");
  EXPECT_EQ(maps.map1, Lines({"<ul>"}));
  EXPECT_EQ(maps.map2,
            Lines({"<ul>",
                   "$\xA3"
                   "fr   <table border=\"0\" width=\"100%\" cellspacing=\"0\" "
                   "cellpadding=\"3\"><tr><td background=\"$$RACINE$$$$MAP2COIN$$\" "
                   "width=\"20\"><td align=\"center\" bgcolor=\"$$MAP2COLBGTITRE$$\"><b>",
                   "$\xA3"
                   "fr   </b></td></tr><tr><td bgcolor=\"$$MAP2COLBGTITRE$$\" "
                   "width=\"20\">&nbsp;</td><td>",
                   "$\xA3"
                   "en   <table border=\"0\" width=\"100%\" cellspacing=\"0\" "
                   "cellpadding=\"3\"><tr><td background=\"$$RACINE$$$$MAP2COIN$$\" "
                   "width=\"20\"><td align=\"center\" bgcolor=\"$$MAP2COLBGTITRE$$\"><b>",
                   "$\xA3"
                   "en   </b></td></tr><tr><td bgcolor=\"$$MAP2COLBGTITRE$$\" "
                   "width=\"20\">&nbsp;</td><td>"}));
}

// Each directive line, whether valid, excluding (M:9 against depth 1) or naming an unknown
// language (L:xx), leaves exactly one empty line in every page. Seven template lines therefore
// give seven page lines.
TEST_F(TemplateTest, DirectiveLinesLeaveAnEmptyLineInEveryPage) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  engine_.state.map_depth = 1;
  const std::string text =
      "a\r\n$\xA3\xA3"
      "D:1\r\n$\xA3\xA3"
      "D:0\r\n$\xA3\xA3"
      "M:9\r\n$\xA3\xA3"
      "L:fr\r\n$\xA3\xA3"
      "L:xx\r\nb";
  const std::string page = Lines({"a", "", "", "", "", "", "b"});
  EXPECT_EQ(Build(text), (std::vector<std::string>{page, page}));
}

TEST_F(TemplateTest, HeadingDirectiveReadsColumnSixOnly) {
  AddLanguage("fr", "_fr");
  struct Case {
    const char* text;
    bool heading;
  };
  // Only column 6 is read: "D:10" counts as 1 and "D:2" as not a heading. A bare CR also ends a
  // line, so in the fifth row the later D:0 is a line of its own.
  const Case cases[] = {
      {"$\xA3\xA3"
       "D:1",
       true},
      {"$\xA3\xA3"
       "D:10",
       true},
      {"$\xA3\xA3"
       "D:0",
       false},
      {"$\xA3\xA3"
       "D:2",
       false},
      {"$\xA3\xA3"
       "D:1\r$\xA3\xA3"
       "D:0",
       true},  // a later 0 does not clear it
      {"x$\xA3\xA3"
       "D:1",
       false},  // a directive counts at column 1 only
      {"$\xA3\xA3"
       "d:1",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Map rewrites the same template and reopens the map files on every pass. With the level still
    // at 0, no "<ul>" precedes the heading entry.
    const Maps maps = Map(c.text);
    // The map entry of a heading page is its label, the directory's name.
    EXPECT_EQ(maps.map1, c.heading ? Lines({"$\xA3"
                                            "fr   <li>site</li>"})
                                   : "");
    EXPECT_EQ(maps.map2, c.heading ? Lines({"$\xA3"
                                            "fr   site"})
                                   : "");
  }
}

TEST_F(TemplateTest, MapLevelDirectiveExcludesPagesDeeperThanTheMapDepth) {
  AddLanguage("fr", "_fr");
  engine_.state.variables[kCheminNiveau].value = "2";
  struct Case {
    std::int32_t map_depth;
    const char* directive;
    bool entered;
  };
  // The page is left out of the map when the two characters in columns 6 and 7 are greater than
  // map_depth. For example, "M:123" reads "12", which is entered at depth 12 and left out at depth
  // 11. A leading blank (" 1") and "-1" convert, and "$F" converts without error and is left out
  // at depth 0.
  const Case cases[] = {
      {2,
       "$\xA3\xA3"
       "M:2",
       true},
      {2,
       "$\xA3\xA3"
       "M:3",
       false},
      {12,
       "$\xA3\xA3"
       "M:123",
       true},  // columns 6 and 7 only: 12
      {11,
       "$\xA3\xA3"
       "M:123",
       false},
      {0,
       "$\xA3\xA3"
       "M: 1",
       false},
      {0,
       "$\xA3\xA3"
       "M:-1",
       true},
      {0,
       "$\xA3\xA3"
       "M:$F",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    engine_.state.map_depth = c.map_depth;
    // Each case starts from previous level 0, so an entered level-2 page always writes two "<ul>"
    // lines and then sets the previous level to 2.
    engine_.state.previous_level = 0;
    // The D:1 line before the level directive makes the entry a heading, so its label is
    // "<li>site</li>".
    const Maps maps = Map(std::string("$\xA3\xA3"
                                      "D:1\r\n") +
                          c.directive);
    if (c.entered) {
      EXPECT_EQ(maps.map1, Lines({"<ul>", "<ul>",
                                  "$\xA3"
                                  "fr   <li>site</li>"}));
      EXPECT_EQ(engine_.state.previous_level, 2);
    } else {
      // An excluded page writes nothing and leaves the previous level alone.
      EXPECT_EQ(maps.map1, "");
      EXPECT_EQ(maps.map2, "");
      EXPECT_EQ(engine_.state.previous_level, 0);
    }
  }
}

TEST_F(TemplateTest, ExcludingLineIsTheLastOneReadInTheMapPassOnly) {
  AddLanguage("fr", "_fr");
  engine_.state.map_depth = 2;
  // Below the excluding line: a language directive, a project line and a
  // directive that would fail if it were read.
  const std::string text =
      "$\xA3\xA3"
      "M:3\r\n$\xA3\xA3"
      "L:fr\r\n$\xA3-> $ VAR    $$X$$=1\r\n$\xA3\xA3"
      "D:z";
  // Reading stops at the excluding line, so the L:fr line sets no presence, the project line sets
  // no X, and the bad D:z line never throws.
  EXPECT_EQ(Map(text).map1, "");
  EXPECT_FALSE(engine_.state.languages[0].present);
  EXPECT_EQ(Variable("X"), std::nullopt);

  // The build pass only empties the line and goes on.
  EXPECT_EQ(Build("$\xA3\xA3"
                  "M:3\r\n$\xA3\xA3"
                  "L:fr\r\n$$X$$"),
            (std::vector<std::string>{Lines({"", "", "$$X$$"})}));
  // In the build pass the L:fr line below the excluding one was read and set fr present. $$X$$
  // stays as it is because X was never set.
  EXPECT_TRUE(engine_.state.languages[0].present);
}

TEST_F(TemplateTest, BadDirectiveArgumentEndsTheRunInBothPasses) {
  AddLanguage("fr", "_fr");
  struct Case {
    const char* directive;
    const char* converted;
  };
  const Case cases[] = {
      {"$\xA3\xA3"
       "D:",
       ""},
      {"$\xA3\xA3"
       "D:x",
       "x"},
      {"$\xA3\xA3"
       "D: ",
       " "},
      {"$\xA3\xA3"
       "M:",
       ""},
      {"$\xA3\xA3"
       "M:1 ",
       "1 "},
      {"$\xA3\xA3"
       "M:+",
       "+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directive);
    const std::string text = std::string("before\r\n") + c.directive + "\r\nafter";
    // The same text that Map writes is written here only to learn the path that the build run and
    // the location check use.
    const std::string path = WriteTemplate(text);

    const auto in_map = Caught<ConversionError>([&] { Map(text); });
    ASSERT_TRUE(in_map.has_value());
    EXPECT_EQ(in_map->what(), NotAnInteger(c.converted));
    EXPECT_EQ(in_map->location(), path + ", ligne 2");
    // Map threw before closing its files, so they are released here before the next case reopens
    // them.
    engine_.state.map1_file.reset();
    engine_.state.map2_file.reset();

    // Nothing after the failing line reaches the page.
    OpenPages();
    const auto in_build =
        Caught<ConversionError>([&] { ProcessTemplate(engine_, path, Pass::kBuild); });
    ASSERT_TRUE(in_build.has_value());
    EXPECT_EQ(in_build->what(), NotAnInteger(c.converted));
    EXPECT_EQ(ClosePages(), (std::vector<std::string>{Lines({"before"})}));
  }
}

TEST_F(TemplateTest, LanguageDirectiveMatchesEachCodeAsAPrefix) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  AddLanguage("fr", "_fx");  // a second page in the same language
  struct Case {
    const char* text;
    bool fr;
    bool en;
  };
  // A language is marked present when the text after "L:" begins with its code, compared
  // case-sensitively. So "fr-CA" matches fr, while "e", "FR" and " fr" match nothing. Every
  // language with a matching code is marked, and two L lines add up.
  const Case cases[] = {
      {"$\xA3\xA3"
       "L:fr",
       true, false},
      {"$\xA3\xA3"
       "L:fr-CA",
       true, false},
      {"$\xA3\xA3"
       "L:en",
       false, true},
      {"$\xA3\xA3"
       "L:e",
       false, false},
      {"$\xA3\xA3"
       "L:FR",
       false, false},
      {"$\xA3\xA3"
       "L:xx",
       false, false},
      {"$\xA3\xA3"
       "L: fr",
       false, false},
      {"$\xA3\xA3"
       "L:en\r$\xA3\xA3"
       "L:fr",
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts with every language absent, so only that case's directives can set a flag.
    SetPresence({false, false, false});
    Build(c.text);
    EXPECT_EQ(engine_.state.languages[0].present, c.fr);
    EXPECT_EQ(engine_.state.languages[1].present, c.en);
    EXPECT_EQ(engine_.state.languages[2].present, c.fr);
  }
}

// Markers read presence when their line is processed. Before L:fr, "fr 0" writes to fr's page only
// and "fr -" writes to every page. After it, "fr D" writes to every page.
TEST_F(TemplateTest, MarkersBeforeTheLanguageDirectiveSeeTheLanguageAbsent) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  const std::string text =
      "$\xA3"
      "fr 0 before\r\n$\xA3"
      "fr - absent\r\n$\xA3\xA3"
      "L:fr\r\n$\xA3"
      "fr 0 after\r\n$\xA3"
      "fr D present";
  EXPECT_EQ(Build(text), (std::vector<std::string>{Lines({"before", "absent", "", "present"}),
                                                   Lines({"absent", "", "present"})}));
}

TEST_F(TemplateTest, IncludeDirective) {
  AddLanguage("fr", "_fr");
  AddInclude("MENU", "menu.inc", "menu");
  struct Case {
    const char* line;
    std::string page;
  };
  // The name is everything between "$$INC:" and the line's last two characters, so "$$INC:MENU$$ "
  // looks up "MENU$". An unknown name, a leading blank or a different case leaves the line as
  // plain text.
  const Case cases[] = {
      // The included lines, then the emptied directive line.
      {"$$INC:MENU$$", Lines({"menu", ""})},
      // The name ends two characters before the line's end, whatever they are.
      {"$$INC:MENUxy", Lines({"menu", ""})},
      {"$$INC:NONE$$", Lines({"$$INC:NONE$$"})},
      {"$$INC:MENU$$ ", Lines({"$$INC:MENU$$ "})},
      {" $$INC:MENU$$", Lines({" $$INC:MENU$$"})},
      {"$$inc:MENU$$", Lines({"$$inc:MENU$$"})},
      {"$$INC:menu$$", Lines({"$$INC:menu$$"})},
      // A directive that a condition marker uncovers is text.
      {"$\xA3"
       "fr - $$INC:MENU$$",
       Lines({"$$INC:MENU$$"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Build(c.line), (std::vector<std::string>{c.page}));
  }
}

// The included lines are processed as if they were the caller's own. The code marker and
// $$RACINE$$ are replaced per language, the include's L:en makes en present for the caller's later
// lines, and its project line sets X for them. That is why "too early" gives an empty line while
// the last line gives "set fr" or "set en".
TEST_F(TemplateTest, IncludedLinesAreProcessedInPlaceWithTheCallersState) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  AddInclude("MENU", "old.inc", "old");
  // Of two entries of one name, the later one counts.
  AddInclude("MENU", "menu.inc",
             "<nav \xA3$\xA3 $$RACINE$$>\r\n$\xA3\xA3"
             "L:en\r\n$\xA3-> $ VAR    $$X$$=set");
  engine_.state.variables[kRacine].value = "../";
  const std::string text =
      "a\r\n$\xA3"
      "en D too early\r\n$$INC:MENU$$\r\n$\xA3"
      "en D $$X$$ \xA3$\xA3";
  EXPECT_EQ(Build(text),
            (std::vector<std::string>{Lines({"a", "", "<nav fr ../>", "", "", "", "set fr"}),
                                      Lines({"a", "", "<nav en ../>", "", "", "", "set en"})}));
}

// The map pass never opens an include file, so a table entry that names a missing file passes
// unnoticed.
TEST_F(TemplateTest, IncludesAreNotFollowedInTheMapPass) {
  AddLanguage("fr", "_fr");
  const std::string missing = dir_ / "site/missing.inc";
  engine_.state.includes.push_back({"MENU", missing});
  EXPECT_NO_THROW(Map("$$INC:MENU$$"));

  // In the build pass the missing include is reported with its own path as the location, with no
  // line number.
  const auto error = Caught<IoError>([&] { Build("a\r\n$$INC:MENU$$"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ(error->what(), kErrFileNotFound);
  EXPECT_EQ(error->location(), missing);
}

TEST_F(TemplateTest, ErrorInAnIncludedFileNamesThatFileAndLine) {
  AddLanguage("fr", "_fr");
  const std::string inner = AddInclude("INNER", "inner.inc",
                                       "x\r\n$\xA3\xA3"
                                       "D:?");
  AddInclude("OUTER", "outer.inc", "$$INC:INNER$$");
  const auto error = Caught<ConversionError>([&] { Build("$$INC:OUTER$$"); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->what(), NotAnInteger("?"));
  // The location is the innermost file and its line, not the template or the outer include that
  // led to it.
  EXPECT_EQ(error->location(), inner + ", ligne 2");
}

TEST_F(TemplateTest, SelfIncludeEndsWithTheNestingError) {
  AddLanguage("fr", "_fr");
  const std::string loop = AddInclude("LOOP", "loop.inc", "x\r\n$$INC:LOOP$$");
  OpenPages();
  // The template opens LOOP at depth 1, and each level writes "x" before including itself again.
  // LOOP at depth 64 is allowed, and its include line raises the error.
  const auto error = Caught<RunError>(
      [&] { ProcessTemplate(engine_, WriteTemplate("$$INC:LOOP$$"), Pass::kBuild); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->what(), kErrIncludeTooDeep + loop);
  EXPECT_EQ(error->location(), loop + ", ligne 2");
  // Every level that was allowed wrote its first line.
  std::string expected;
  // Only the 64 "x" lines reach the page, because the error ends each level before its include
  // line can be emptied.
  for (int i = 0; i < kMaxIncludeDepth; ++i) expected += "x\r\n";
  EXPECT_EQ(ClosePages(), (std::vector<std::string>{expected}));
  // The next template may nest as deep again: a chain of includes as long
  // as the limit allows goes through.
  for (int i = 0; i < kMaxIncludeDepth; ++i) {
    // L0 sits at depth 1 and L63 at depth 64, the limit itself, so the chain must pass. This also
    // shows that the depth count returned to zero after the failed run.
    const bool last = i + 1 == kMaxIncludeDepth;
    AddInclude("L" + std::to_string(i), "l" + std::to_string(i) + ".inc",
               last ? "end" : "$$INC:L" + std::to_string(i + 1) + "$$");
  }
  // Each include line leaves an empty line behind the included text.
  std::string chain = "end\r\n";
  // The "end" line is followed by 64 emptied include lines: one from the template and one from
  // each of L0 to L62.
  for (int i = 0; i < kMaxIncludeDepth; ++i) chain += "\r\n";
  EXPECT_EQ(Build("$$INC:L0$$"), (std::vector<std::string>{chain}));
}

TEST_F(TemplateTest, ConditionMarkersGiveOneLineForAllLanguagesInTableOrder) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  struct Case {
    bool fr;
    bool en;
    const char* line;
    const char* output;  // the same in both pages; nullptr: in no page
  };
  // Markers are tried once per language in table order. "D" keeps the rest of the line when the
  // language is present and leaves an empty line when it is absent, and "-" does the reverse. A
  // line that still begins with a marker after every language has had its turn, such as an unknown
  // code or a misplaced blank, reaches no page.
  const Case cases[] = {
      {true, true,
       "$\xA3"
       "fr D $\xA3"
       "en D text",
       "text"},
      // fr has had its turn when en's marker uncovers fr's.
      {true, true,
       "$\xA3"
       "en D $\xA3"
       "fr D text",
       nullptr},
      {false, true,
       "$\xA3"
       "fr D text",
       ""},
      {false, true,
       "$\xA3"
       "fr - text",
       "text"},
      {true, false,
       "$\xA3"
       "fr - text",
       ""},
      {true, true,
       "$\xA3"
       "fr D $\xA3"
       "en - text",
       ""},
      {true, false,
       "$\xA3"
       "fr D $\xA3"
       "en - text",
       "text"},
      {true, true,
       "$\xA3"
       "frD text",
       nullptr},
      {true, true,
       "$\xA3"
       "de D text",
       nullptr},
      {true, true,
       "$\xA3"
       "fr D",
       nullptr},  // shorter than the marker
      {true, true,
       "$\xA3"
       "fr D ",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetPresence({c.fr, c.en});
    const std::string page = c.output ? Lines({c.output}) : "";
    EXPECT_EQ(Build(c.line), (std::vector<std::string>{page, page}));
  }
}

TEST_F(TemplateTest, OutputMarkersSendALineToOneLanguagesPage) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  struct Case {
    bool en;
    const char* line;
    const char* fr_page;
    const char* en_page;
  };
  // An output marker (code plus three blanks) writes the rest of the line to that language's page
  // only, whether or not it is present. "0" writes only while the language is absent. The code and
  // suffix markers are replaced for each page before the line is judged, so "$££$£   mine" becomes
  // each page's own output marker.
  const Case cases[] = {
      {false,
       "$\xA3"
       "en   text",
       "", "text\r\n"},
      {true,
       "$\xA3"
       "en   text",
       "", "text\r\n"},
      {false,
       "$\xA3"
       "en 0 text",
       "", "text\r\n"},
      {true,
       "$\xA3"
       "en 0 text",
       "", ""},
      {false,
       "$\xA3"
       "xx   text",
       "", ""},
      {false,
       "$\xA3"
       "en  text",
       "", ""},
      {false,
       "$\xA3"
       "en   ",
       "", "\r\n"},
      {false, "$", "$\r\n", "$\r\n"},
      // The code marker makes an output marker of each language's own.
      {false, "$\xA3\xA3$\xA3   mine", "mine\r\n", "mine\r\n"},
      // A condition marker can uncover an output marker.
      {true,
       "$\xA3"
       "en D $\xA3"
       "en   text",
       "", "text\r\n"},
      // The suffix marker is replaced before the line is judged.
      {false, "$\xA3$ x", "_fr x\r\n", "_en x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetPresence({false, c.en});
    EXPECT_EQ(Build(c.line), (std::vector<std::string>{c.fr_page, c.en_page}));
  }
}

TEST_F(TemplateTest, PlaceholdersCodesAndSuffixes) {
  AddLanguage("FR", "_fr");
  AddVariable("A", "1");
  AddVariable("B", "2");
  AddVariable("V", "$$B$$");
  AddVariable("S", "x$\xA3$y");
  AddVariable("C", "x\xA3$\xA3y");
  AddVariable("TITLEfr", "Accueil");
  AddVariable("", "empty name");
  struct Case {
    const char* line;
    const char* output;
  };
  // The code marker is replaced first, with the lower-cased code, then the placeholders, then the
  // suffix marker. For example, "$$TITLE£$£$$" becomes "$$TITLEfr$$" and then "Accueil". A
  // placeholder's closing "$$" can open the next one, as in "$$X$$B$$" giving "$$X2", and "$$$$"
  // finds the variable whose name is empty.
  const Case cases[] = {
      {"$$X$$", "$$X$$"},
      {"$$A$$$$B$$", "12"},
      {"$$X$$B$$", "$$X2"},
      {"$$A$$ and $$A$$", "1 and 1"},
      {"$$B$$A$$", "2A$$"},
      {"$$a$$", "$$a$$"},
      {"$$A$", "$$A$"},
      {"$$$A$$", "$$$A$$"},
      {"a$$", "a$$"},
      {"$$$$", "empty name"},
      {"$$CHEMINNIVEAU$$ $$GENERATOR$$", "0 Morvane 1.0.0"},
      // Values are never scanned for placeholders or codes...
      {"$$V$$", "$$B$$"},
      {"$$C$$", "x\xA3$\xA3y"},
      // ...but the suffix marker is replaced after them.
      {"$$S$$", "x_fry"},
      // The code is lower-cased; inserted text is not scanned again.
      {"\xA3$\xA3", "fr"},
      {"\xA3$\xA3$\xA3", "fr$\xA3"},
      {"$\xA3$\xA3$", "$fr$"},
      {"$\xA3$$\xA3$", "_fr_fr"},
      {"$$TITLE\xA3$\xA3$$", "Accueil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Build(c.line), (std::vector<std::string>{Lines({c.output})}));
  }
}

// A project line ("$£-> $ " at column 1) runs like a line of the project and leaves an empty line.
// Its code marker is replaced per language, so one line sets both Tfr and Ten. A project line that
// a condition marker uncovers still runs.
TEST_F(TemplateTest, ProjectLinesSetVariablesForEachLanguage) {
  AddLanguage("fr", "_fr");
  AddLanguage("en", "_en");
  AddVariable("X", "project");
  const std::string text =
      "$$X$$\r\n"
      "$\xA3-> $ VAR    $$X$$=page\r\n"
      "$$X$$\r\n"
      "$\xA3-> $ VAR    $$T\xA3$\xA3$$=\xA3$\xA3 text\r\n"
      "$\xA3-> $ LAN    de:_de\r\n"
      "$\xA3->  VAR    $$Y$$=not a project line\r\n"
      "$\xA3"
      "fr - $\xA3-> $ VAR    $$Z$$=uncovered";
  // The line that only looks like a project line begins with "$£" and
  // names no language: it reaches no page.
  const std::string page = Lines({"project", "", "page", "", "", ""});
  EXPECT_EQ(Build(text), (std::vector<std::string>{page, page}));
  // The value also went through the code marker, once for each language.
  EXPECT_EQ(Variable("Tfr"), "fr text");
  EXPECT_EQ(Variable("Ten"), "en text");
  EXPECT_EQ(Variable("Z"), "uncovered");
  EXPECT_EQ(Variable("Y"), std::nullopt);
  // Only variable lines act in a template.
  EXPECT_EQ(engine_.state.languages.size(), 2u);
}

// With fr present in the map pass, the project line changes the title variable, and the fr link in
// map1 takes the new value as its label. The link names the page's output, page_fr.htm, after the
// template page_xx.htm.
TEST_F(TemplateTest, ProjectLineInTheMapPassGivesThePageItsMapLabel) {
  AddLanguage("fr", "_fr");
  AddVariable("TITLEfr", "Accueil");
  engine_.state.languages[0].title = "Accueil";
  const Maps maps =
      Map("$\xA3\xA3"
          "L:fr\r\n$\xA3-> $ VAR    $$TITLEfr$$=Nouvelles");
  EXPECT_EQ(maps.map1, Lines({"$\xA3"
                              "fr   <a href=\"$$RACINE$$page_fr.htm\" "
                              "target=\"_top\">Nouvelles</a>"}));
  EXPECT_EQ(Variable("TITLEfr"), "Nouvelles");
}

TEST_F(TemplateTest, MissingTemplateIsAnInputOutputError) {
  AddLanguage("fr", "_fr");
  WriteTemplate("");
  const std::string path = dir_ / "site/none.htm";
  // A template that cannot be opened is reported with its path as the location, with no line
  // number.
  const auto error = Caught<IoError>([&] { ProcessTemplate(engine_, path, Pass::kMap); });
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ(error->what(), kErrFileNotFound);
  EXPECT_EQ(error->location(), path);
}

// The template markup in both encodings of a project: the same rows, written
// here in UTF-8 (this file's encoding) with "£" as it is, and turned into
// the bytes of each encoding, where "£" is 0xA3 or the two bytes C2 A3.
class MarkupTest : public TemplateTest, public ::testing::WithParamInterface<TextEncoding> {
 protected:
  // Both the engine and the platform are set to the parameter's encoding, so templates are read
  // and pages written in that encoding.
  MarkupTest() {
    engine_.encoding = GetParam();
    fs_.SetTextEncoding(GetParam());
  }
  // `utf8` in the project's encoding.
  static std::string In(std::string_view utf8) {
    // For Windows-1252 every row is converted. value() throws if a row holds a character that
    // encoding lacks.
    if (GetParam() == TextEncoding::kUtf8) return std::string(utf8);
    return Utf8ToCp1252(utf8).value();
  }
};

TEST_P(MarkupTest, EveryMarkerInTheProjectsEncoding) {
  struct Case {
    const char* name;
    const char* text;  // the template
    // Build pass: the pages of fr and en. Map pass: map1.inc, and nothing.
    const char* fr;
    const char* en;
    Pass pass = Pass::kBuild;
    const char* error = nullptr;  // the error that ends the template instead
  };
  // The output-marker rows show that the text right after a marker is kept as is, so "$£fr
  // $$A$$" gives " 1". A project line runs once per language in table order, so $$L$$ on the next
  // line already holds en's value in both pages.
  const Case cases[] = {
      {"line directives leave an empty line", "a\r\n$££D:1\r\n$££M:9\r\n$££L:fr\r\nb",
       "a\r\n\r\n\r\n\r\nb\r\n", "a\r\n\r\n\r\n\r\nb\r\n"},
      {"condition markers", "$££L:fr\r\n$£fr D oui\r\n$£en D non\r\n$£en - absente",
       "\r\noui\r\n\r\nabsente\r\n", "\r\noui\r\n\r\nabsente\r\n"},
      {"output markers",
       "$££L:fr\r\n$£fr   fr seul\r\n$£en   en seul\r\n$£fr 0 fr absent\r\n"
       "$£en 0 en absent\r\n$£xx   personne\r\n$£fr  deux blancs",
       "\r\nfr seul\r\n", "\r\nen seul\r\nen absent\r\n"},
      {"the text right after a marker", "$£fr    $$A$$ été\r\n$£en D  x", " 1 été\r\n\r\n", "\r\n"},
      {"code and suffix", "<a href=\"page$£$.htm\" lang=\"£$£\">",
       "<a href=\"page_fr.htm\" lang=\"fr\">\r\n", "<a href=\"page_en.htm\" lang=\"en\">\r\n"},
      {"a project line for each language", "$£-> $ VAR    $$L$$=£$£ £\r\n$$L$$ $$A$$",
       "\r\nen £ 1\r\n", "\r\nen £ 1\r\n"},
      {"a pound sign that is no marker", "5 £ ou £5 £$ $£", "5 £ ou £5 £$ $£\r\n",
       "5 £ ou £5 £$ $£\r\n"},
      {"an include, in place", "$$INC:MENU$$\r\nfin", "<nav>fr</nav>\r\n\r\nfin\r\n",
       "<nav>en</nav>\r\n\r\nfin\r\n"},
      {"a heading enters the map without a link", "$££D:1",
       "$£fr   <li>site</li>\r\n"
       "$£en   <li>site</li>\r\n",
       "", Pass::kMap},
      {"a page at the map's depth", "$££L:fr\r\n$££M:2",
       "$£fr   <a href=\"$$RACINE$$page_fr.htm\" target=\"_top\">site</a>\r\n", "", Pass::kMap},
      {"a page deeper than the map", "$££L:fr\r\n$££M:3", "", "", Pass::kMap},
      {"the heading's argument right after it", "$££D:x", "", "", Pass::kBuild,
       "'x' n'est pas une valeur entière correcte"},
      {"the map level's two characters", "$££M:1 ", "", "", Pass::kMap,
       "'1 ' n'est pas une valeur entière correcte"},
  };
  // The include file is written once, converted like the templates, because each row only
  // re-enters it in the table after the reset.
  const std::string menu = dir_.Write("site/menu.inc", In("<nav>£$£</nav>"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a fresh state and then fills in the same two languages, one include,
    // one variable and map depth 2.
    engine_.state.Reset("Morvane 1.0.0", "01/02/2024");
    AddLanguage("fr", "_fr");
    AddLanguage("en", "_en");
    engine_.state.includes.push_back({"MENU", menu});
    AddVariable("A", "1");
    engine_.state.map_depth = 2;
    if (c.error != nullptr) {
      const auto error = Caught<ConversionError>([&] {
        if (c.pass == Pass::kMap) {
          Map(In(c.text));
        } else {
          Build(In(c.text));
        }
      });
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->what(), In(c.error));
      // The error skipped the cleanup in Map and Build, so every file those helpers opened is
      // released here before the next row.
      engine_.state.map1_file.reset();
      engine_.state.map2_file.reset();
      for (Language& language : engine_.state.languages) language.out_file.reset();
    } else if (c.pass == Pass::kMap) {
      EXPECT_EQ(Map(In(c.text)).map1, In(c.fr));
    } else {
      EXPECT_EQ(Build(In(c.text)), (std::vector<std::string>{In(c.fr), In(c.en)}));
    }
  }
}

// Every row runs under both encodings. The name generator gives each instance a readable suffix
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Encodings, MarkupTest,
                         ::testing::Values(TextEncoding::kWindows1252, TextEncoding::kUtf8),
                         [](const ::testing::TestParamInfo<TextEncoding>& info) {
                           return info.param == TextEncoding::kUtf8 ? "Utf8" : "Windows1252";
                         });

}  // namespace
}  // namespace morvane
