/*
 * Checks how project lines change the run state through ParseProjectLine, how ProjectFile reads a
 * whole file and stops at the first failing line, and how LookUpProjectEncoding takes its first
 * look at the ENC lines. Each case starts from a reset state, so six built-in variables exist
 * before any VAR line, and the expected indices count from there. The cases that read files write
 * them under the temporary directory and point the front end's project path at them.
 */
#include "project/project_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/encoding.h"
#include "base/messages.h"
#include "tests/engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::EngineTest;

class ProjectReaderTest : public EngineTest {
 protected:
  // Puts the source root at "/site" under the temporary directory, the directory that relative INC
  // and CIB values are joined to.
  ProjectReaderTest() {
    engine_.state.Reset("Morvane 1.0.0", "today");
    engine_.state.source_root = tmp_.path() + "/site";
  }
  RunState& state() { return engine_.state; }
  // Feeds the lines to ParseProjectLine in order, as a file read would, so later lines see what
  // earlier ones did.
  void Parse(std::initializer_list<std::string> lines, ReadMode mode = ReadMode::kFull) {
    for (const std::string& line : lines) ParseProjectLine(engine_, line, mode);
  }
  std::string Var(const std::string& name) {
    for (const Variable& v : state().variables) {
      if (v.name == name) return v.value;
    }
    return "<none>";
  }
};

// Runs a full project. The second COULEUR line replaces the first one's value instead of adding a
// variable, so six built-ins plus TITLEfr, TITLEen and COULEUR make nine. A language's title comes
// from the TITLE variable whose suffix matches its code, with "EN" matching "TITLEen". The Rem
// line, like all the others, raises no message.
TEST_F(ProjectReaderTest, WorkedExample) {
  tmp_.Write("web/demo-site/.keep", "");
  const std::string target = tmp_.path() + "/web/demo-site";
  Parse({"CIB    " + target + "/", "INF    journal.txt", "MAP    2", "LAN    fr:_fr",
         "LAN    EN:_en", "VAR    $$TITLEfr$$=Accueil", "VAR    $$TITLEen$$=Home",
         "VAR    $$COULEUR$$=#0033CC", "INC    MENU=/web/demo/menu.htm", "SKP    .bak",
         "TRT    .htm", "Rem    exemple", "VAR    $$COULEUR$$=#CC0000"});
  EXPECT_EQ(state().target_root, target);
  EXPECT_EQ(state().info_file_name, "journal.txt");
  // The information file is created under the target root as soon as the INF line runs after CIB,
  // holding one line ended by CRLF.
  EXPECT_EQ(tmp_.Read("web/demo-site/journal.txt"),
            "Cr\xE9" "ation du fichier INF : 11/14/23 22:13:20\r\n");
  EXPECT_EQ(state().map_depth, 2);
  ASSERT_EQ(state().languages.size(), 2u);
  EXPECT_EQ(state().languages[0].code, "fr");
  EXPECT_EQ(state().languages[0].suffix, "_fr");
  EXPECT_EQ(state().languages[0].title, "Accueil");
  EXPECT_EQ(state().languages[1].code, "EN");
  EXPECT_EQ(state().languages[1].title, "Home");
  ASSERT_EQ(state().variables.size(), 9u);
  EXPECT_EQ(state().variables[6].name, "TITLEfr");
  EXPECT_EQ(state().variables[8].name, "COULEUR");
  EXPECT_EQ(state().variables[8].value, "#CC0000");
  ASSERT_EQ(state().includes.size(), 1u);
  EXPECT_EQ(state().includes[0].name, "MENU");
  EXPECT_EQ(state().includes[0].value, "/web/demo/menu.htm");
  EXPECT_THAT(state().skip_list, ElementsAre(".bak"));
  EXPECT_THAT(state().treat_list, ElementsAre(".htm"));
  EXPECT_TRUE(ui_.messages.empty());
}

// Columns count from zero. A VAR name starts at column 9, past columns 7 and 8, and ends two
// characters before the first "="; the value is everything after that "=". For "VARxxxxyyNAME12=v"
// the "=" is at 15, so columns 9 to 12 give NAME. Without any "=", the name is empty and the value
// is the whole line.
TEST_F(ProjectReaderTest, ColumnArithmetic) {
  struct Case {
    std::string line;
    std::string name;   // of the variable, include or language made
    std::string value;  // its value, path or suffix
  };
  const std::string root = tmp_.path() + "/site/";
  const Case vars[] = {
      {"VAR    $$A$$=x=y", "A", "x=y"},
      {"VAR  = $$A$$", "", " $$A$$"},         // "=" in the separator: empty name
      {"VAR    $$B$$", "", "VAR    $$B$$"},   // no "=": the whole line
      {"VAR    $$C$$= spaced ", "C", " spaced "},
      {"VARxxxxyyNAME12=v", "NAME", "v"},
  };
  for (const Case& c : vars) {
    SCOPED_TRACE(c.line);
    state().Reset("g", "d");
    state().source_root = tmp_.path() + "/site";
    Parse({c.line});
    ASSERT_EQ(state().variables.size(), 7u);
    EXPECT_EQ(state().variables[6].name, c.name);
    EXPECT_EQ(state().variables[6].value, c.value);
  }
  // INC splits at the first "=", with the name starting at column 7. A value that does not start
  // with "/" is joined to the source root, and this holds even for the whole line when there is no
  // "=".
  const Case includes[] = {
      {"INC    M=/a=b.htm", "M", "/a=b.htm"},
      {"INC    MENU=menu.inc", "MENU", root + "menu.inc"},  // relative to the project
      {"INC    NOVALUE", "", root + "INC    NOVALUE"},
  };
  for (const Case& c : includes) {
    SCOPED_TRACE(c.line);
    state().includes.clear();
    state().source_root = tmp_.path() + "/site";
    Parse({c.line});
    ASSERT_EQ(state().includes.size(), 1u);
    EXPECT_EQ(state().includes[0].name, c.name);
    EXPECT_EQ(state().includes[0].value, c.value);
  }
  // LAN splits at the first ":". When that colon comes before column 7, as in "LAN:", the code is
  // empty and the suffix is everything after the colon.
  const Case languages[] = {
      {"LAN    fr:_fr:x", "fr", "_fr:x"},
      {"LAN    fr", "", "LAN    fr"},
      {"LAN:   en:-en", "", "   en:-en"},
  };
  for (const Case& c : languages) {
    SCOPED_TRACE(c.line);
    state().languages.clear();
    Parse({c.line});
    ASSERT_EQ(state().languages.size(), 1u);
    EXPECT_EQ(state().languages[0].code, c.name);
    EXPECT_EQ(state().languages[0].suffix, c.value);
  }
}

// One trailing "/" is dropped, and only when it is the very last character: "/www//" keeps one and
// "/www/ " keeps its blank. A relative value is joined to the source root with "/". A bare keyword
// or a lone "/" leaves the root empty.
TEST_F(ProjectReaderTest, TargetRootDropsOneSeparatorAndIsTakenFromTheProject) {
  const std::string root = tmp_.path() + "/site";
  const std::pair<std::string, std::string> cases[] = {
      {"CIB    /www/", "/www"},      {"CIB    /www//", "/www/"},
      {"CIB    /www/ ", "/www/ "},   {"CIB    ../www", root + "/../www"},
      {"CIB", ""},                  {"CIB    /", ""},
  };
  for (const auto& [line, want] : cases) {
    SCOPED_TRACE(line);
    Parse({line});
    EXPECT_EQ(state().target_root, want);
  }
}

// The value from column 7 goes through the integer conversion. "MAP     3" gives " 3", which is
// accepted with its leading blank. A trailing blank, a missing value or letters throw, quote that
// value and leave the earlier depth of 3.
TEST_F(ProjectReaderTest, MapValueUsesTheIntegerConversion) {
  Parse({"MAP     3"});
  EXPECT_EQ(state().map_depth, 3);
  for (const std::string line : {"MAP    3 ", "MAP", "MAP    x"}) {
    SCOPED_TRACE(line);
    try {
      Parse({line});
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      EXPECT_EQ(std::string(error.what()),
                "'" + line.substr(std::min<std::size_t>(7, line.size())) +
                    "' n'est pas une valeur enti\xE8re correcte");
    }
    EXPECT_EQ(state().map_depth, 3);
  }
}

// Only the first three characters, compared exactly, pick the keyword. Lower case, a leading
// byte-order mark and short or empty lines do nothing, while "TRTX" acts as TRT. Six variables
// means none was added.
TEST_F(ProjectReaderTest, OnlyExactKeywordsAct) {
  Parse({"var    $$X$$=1", "\xEF\xBB\xBFVAR    $$Y$$=1", "", "VA", "Rem    x", "TRTX   .htm"});
  EXPECT_EQ(state().variables.size(), 6u);
  EXPECT_THAT(state().treat_list, ElementsAre(".htm"));
}

// In this mode every keyword except VAR is passed over. No target, language, pattern, include or
// depth is set, and no message appears, even for INF.
TEST_F(ProjectReaderTest, VariablesOnlyModeCarriesOutVarLinesAlone) {
  Parse({"CIB    /www", "LAN    fr:_fr", "SKP    .bak", "TRT    .htm", "INC    M=m", "MAP    1",
         "INF    journal.txt", "VAR    $$X$$=1"},
        ReadMode::kVariablesOnly);
  EXPECT_EQ(state().target_root, "");
  EXPECT_TRUE(state().languages.empty());
  EXPECT_TRUE(state().skip_list.empty());
  EXPECT_TRUE(state().treat_list.empty());
  EXPECT_TRUE(state().includes.empty());
  EXPECT_EQ(state().map_depth, 0);
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_EQ(Var("X"), "1");
}

// A VAR line that names a built-in changes it in its own slot, so the count stays at six.
TEST_F(ProjectReaderTest, BuiltInsAreReplacedNotAdded) {
  Parse({"VAR    $$DATE$$=hier", "VAR    $$RACINE$$=/"});
  EXPECT_EQ(state().variables.size(), 6u);
  EXPECT_EQ(state().variables[kDate].value, "hier");
  EXPECT_EQ(state().variables[kRacine].value, "/");
}

// The title rule runs only when a VAR line creates a variable. It then applies to every language
// already declared whose code, case folded, begins the text after TITLE, and an empty code begins
// any text. TITLEfr existed before "fr" was declared, so its later line only replaces the value.
TEST_F(ProjectReaderTest, TitleRuleActsOnNewVariablesForEarlierLanguages) {
  Parse({"VAR    $$TITLEfr$$=Avant", "LAN    fr:_fr", "LAN    EN:_en", "LAN    :_x",
         "VAR    $$TITLEfr$$=Encore", "VAR    $$TITLEenx$$=Home"});
  EXPECT_EQ(state().languages[0].title, "");      // the variable existed already
  EXPECT_EQ(state().languages[1].title, "Home");  // "en" prefix of "enx"
  EXPECT_EQ(state().languages[2].title, "Home");  // an empty code matches every title
  EXPECT_EQ(Var("TITLEfr"), "Encore");
}

// An INF line before any CIB line only shows kBoxInfBeforeCib: no name is kept, no file is made,
// and a later CIB line does not replay it.
TEST_F(ProjectReaderTest, InfoFileLines) {
  tmp_.Write("www/.keep", "");
  Parse({"INF    before.txt"});
  EXPECT_THAT(ui_.messages, ElementsAre(kBoxInfBeforeCib));
  EXPECT_EQ(state().info_file_name, "");
  EXPECT_EQ(tmp_.Read("www/before.txt"), "<missing>");

  // A later CIB line does not bring the earlier INF line back.
  Parse({"CIB    " + tmp_.path() + "/www"});
  EXPECT_EQ(state().info_file_name, "");
  EXPECT_EQ(tmp_.Read("www/before.txt"), "<missing>");
  EXPECT_EQ(ui_.messages.size(), 1u);
}

// The name is stored before the file is created, so it stays set when creation fails in a target
// directory that does not exist.
TEST_F(ProjectReaderTest, InfoFileInAMissingTargetDirectoryEndsTheRead) {
  try {
    Parse({"CIB    " + tmp_.path() + "/missing", "INF    journal.txt"});
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string(error.what()), "Nom de fichier incorrect");
  }
  EXPECT_EQ(state().info_file_name, "journal.txt");
}

// One ProjectFile serves both reads and takes the project path anew each time. The error's
// location names the failing file and line. The line before it has taken effect and the line after
// it has not.
TEST_F(ProjectReaderTest, ReadProjectFileReadsThePathAnewAndStopsAtAnError) {
  ProjectFile project(engine_);
  WriteProject({"VAR    $$X$$=1"}, "a.mvf");
  project.Read(ReadMode::kVariablesOnly);
  EXPECT_EQ(Var("X"), "1");
  WriteProject({"VAR    $$X$$=2", "MAP    bad", "VAR    $$Y$$=3"}, "b.mvf");
  try {
    project.Read(ReadMode::kFull);
    FAIL() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_EQ(error.location(), tmp_.path() + "/b.mvf, ligne 2");
  }
  EXPECT_EQ(Var("X"), "2");
  EXPECT_EQ(Var("Y"), "<none>");
}

TEST_F(ProjectReaderTest, LineFeedsAloneAlsoEndLines) {
  // A lone LF is a line end on this system, so a project saved with LF line
  // ends works.
  ui_.project_path = tmp_.Write("lf.mvf", "VAR    $$X$$=1\nVAR    $$Y$$=2\n");
  ProjectFile(engine_).Read(ReadMode::kFull);
  EXPECT_EQ(Var("X"), "1");
  EXPECT_EQ(Var("Y"), "2");
}

TEST_F(ProjectReaderTest, MissingProjectFile) {
  ui_.project_path = tmp_ / "nothing.mvf";
  try {
    ProjectFile(engine_).Read(ReadMode::kFull);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(std::string(error.what()), "Fichier introuvable");
  }
}

// The value must run exactly from column 7 to the end of the line, so a trailing blank or a value
// at column 4 is unknown. The last ENC line decides even when its value is unknown, and that gives
// Windows-1252, just as no ENC line, a missing file or an empty path do.
TEST_F(ProjectReaderTest, FirstLookTakesTheEncodingOfTheLastEncLine) {
  const std::string bom(kByteOrderMark);
  struct Case {
    const char* name;
    std::string text;
    TextEncoding want;
  };
  const TextEncoding k1252 = TextEncoding::kWindows1252;
  const TextEncoding kUtf8 = TextEncoding::kUtf8;
  const Case cases[] = {
      {"no ENC line", "CIB    www\r\n", k1252},
      {"utf-8", "CIB    www\r\nENC    utf-8\r\n", kUtf8},
      {"case folded", "ENC    UTF8", kUtf8},
      {"the last decides", "ENC    utf-8\r\nENC    cp1252\r\n", k1252},
      {"the last decides again", "ENC    Windows-1252\r\nENC    Utf-8\r\n", kUtf8},
      {"an unknown last value", "ENC    utf-8\r\nENC    latin1\r\n", k1252},
      {"a blank after the value", "ENC    utf-8 \r\n", k1252},
      {"the value from column 8", "ENC utf-8\r\n", k1252},
      {"a lower-case keyword", "enc    utf-8\r\n", k1252},
      {"a byte-order mark first", bom + "ENC    utf-8\r\n", kUtf8},
      {"lines ended by LF", "CIB    www\nENC    utf-8\n", kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.project_path = tmp_.Write("look.mvf", c.text);
    EXPECT_EQ(LookUpProjectEncoding(engine_), c.want);
  }
  ui_.project_path = tmp_ / "missing.mvf";
  EXPECT_EQ(LookUpProjectEncoding(engine_), k1252);
  ui_.project_path = "";
  EXPECT_EQ(LookUpProjectEncoding(engine_), k1252);
}

TEST_F(ProjectReaderTest, FullReadChecksEveryEncLine) {
  Parse({"ENC    utf-8", "ENC    CP1252", "ENC    utf8", "ENC    windows-1252"});
  // The variables-only reads, and a template's project lines, leave ENC lines alone.
  Parse({"ENC    latin1"}, ReadMode::kVariablesOnly);

  WriteProject({"VAR    $$X$$=1", "ENC    latin1", "VAR    $$Y$$=2", "ENC    utf-8"});
  try {
    ProjectFile(engine_).Read(ReadMode::kFull);
    FAIL() << "no error";
  } catch (const RunError& error) {
    const std::string text = "Encodage inconnu : \"latin1\" (utf-8 ou windows-1252)";
    EXPECT_EQ(error.what(), text);
    EXPECT_EQ(WithFullStop(error.what()), text);
    EXPECT_EQ(error.location(), tmp_.path() + "/site/site.mvf, ligne 2");
  }
  EXPECT_EQ(Var("X"), "1");
  EXPECT_EQ(Var("Y"), "<none>");
}

// In a Windows-1252 project the mark stays, so the first line no longer starts with VAR and sets
// nothing. Once the engine and the platform are UTF-8, the same file sets X.
TEST_F(ProjectReaderTest, ByteOrderMarkIsDroppedInAUtf8ProjectOnly) {
  ui_.project_path = tmp_.Write("bom.mvf", std::string(kByteOrderMark) + "VAR    $$X$$=1\r\n");
  ProjectFile(engine_).Read(ReadMode::kVariablesOnly);
  EXPECT_EQ(Var("X"), "<none>");

  engine_.encoding = TextEncoding::kUtf8;
  fs_.SetTextEncoding(TextEncoding::kUtf8);
  ProjectFile(engine_).Read(ReadMode::kVariablesOnly);
  EXPECT_EQ(Var("X"), "1");
}

}  // namespace
}  // namespace morvane
