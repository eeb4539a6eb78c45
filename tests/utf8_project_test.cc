// Whole runs of projects whose text is UTF-8 ("ENC    utf-8"), on real
// files: names outside Windows-1252, byte-order marks, the information file,
// the log, the site maps and the errors, all in UTF-8.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/messages.h"
#include "tests/engine_fixture.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::EngineTest;
using ::testing::IsEmpty;

// Names written in UTF-8, as the project and the file system hold them.
const std::string kLodz =
    "\xC5\x81\xC3\xB3"
    "d\xC5\xBA";                                                       // Lodz, accented
const std::string kJapan = "\xE6\x97\xA5\xE6\x9C\xAC";                 // "Japan"
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // "Japanese"
const std::string kEte = "\xC3\xA9t\xC3\xA9";                          // "summer"
// kPound joins '$' in every language marker and in the map lines below; kOmega starts a copied
// file's name.
const std::string kOmega = "\xCE\xA9";
const std::string kPound = "\xC2\xA3";
// Put before the project file, a template and the include; none of the expected pages start with
// it.
const std::string kBom(kByteOrderMark);

class Utf8ProjectTest : public EngineTest {
 protected:
  // The project's directory, below the temporary directory.
  std::string Src(const std::string& name = "") {
    // Without `name` this is the project directory with no trailing slash; Src("site.mvf") is the
    // temporary path, then kLodz, then "/site.mvf".
    return tmp_.path() + "/" + kLodz + (name.empty() ? "" : "/" + name);
  }

  // A bilingual site in the directory kLodz whose project file, a template
  // and an include start with a byte-order mark.
  void WriteSite() {
    // Writing a placeholder creates the www directory that CIB names.
    tmp_.Write("www/.keep", "");
    ui_.project_path = tmp_.Write(
        kLodz + "/site.mvf", kBom + Lines({"CIB    " + tmp_.path() + "/www", "ENC    utf-8",
                                           "INF    journal.txt", "MAP    2", "LAN    fr:_fr",
                                           "LAN    pl:_pl", "VAR    $$TITLEfr$$=Accueil " + kEte,
                                           "VAR    $$TITLEpl$$=Strona g\xC5\x82\xC3\xB3wna",
                                           "INC    HAUT=haut.inc", "SKP    .bak", "TRT    .htm"}));
    // Its two L: lines match the two LAN lines, and the run writes index_fr.htm and index_pl.htm
    // from it.
    tmp_.Write(
        kLodz + "/index000.htm",
        kBom + Lines({"$" + kPound + kPound + "L:fr", "$" + kPound + kPound + "L:pl",
                      "$$INC:HAUT$$", "<html lang=\"" + kPound + "$" + kPound + "\">",
                      "$" + kPound + "fr   <p>Bonjour, " + kLodz + "</p>",
                      "$" + kPound + "pl   <p>Dzie\xC5\x84 dobry</p>",
                      "$" + kPound + "fr D <a href=\"index$" + kPound + "$.htm\">$$TITLEpl$$</a>",
                      "$" + kPound + "-> $ VAR    $$T$$=" + kPound + "$" + kPound + "!",
                      "<p>$$T$$ " + kOmega + "</p>"}));
    tmp_.Write(kLodz + "/haut.inc", kBom + "<header>\r\n");
    // Ends in .bak, which SKP lists, so it is logged as skipped and never copied.
    tmp_.Write(kLodz + "/" + kEte + ".bak", "old\n");
    tmp_.Write(kLodz + "/" + kOmega + "mega.css", "p {}\n");
    // Names only fr, so only the _fr page is checked; the expectation below has RACINE as "../",
    // CHEMIN as kJapan + "/" and CHEMINNIVEAU as 1 at this depth.
    tmp_.Write(kLodz + "/" + kJapan + "/" + kJapanese + "000.htm",
               Lines({"$" + kPound + kPound + "L:fr", "$" + kPound + kPound + "D:0",
                      "<p>$$RACINE$$ $$CHEMIN$$ $$CHEMINNIVEAU$$</p>"}));
  }
};

TEST_F(Utf8ProjectTest, NamesOutsideWindows1252AndByteOrderMarksEndToEnd) {
  WriteSite();
  // On failure, prints where the error was.
  ASSERT_EQ(Run(), "") << last_location_;
  // SetTextEncoding is called once, for the ENC line.
  EXPECT_THAT(ui_.encodings, ElementsAre(TextEncoding::kUtf8));
  EXPECT_THAT(ui_.warnings, IsEmpty());

  // Bytewise, site.mvf precedes kEte (first byte 0xC3), kEte precedes kOmega (0xCE), and kJapan's
  // template (0xE6) is last. The build pass also meets map1.inc and map2.inc, written in the
  // source directory after the count: 8 files processed, the skipped one included, against 6
  // counted.
  const std::vector<std::string> after_read = {
      // map pass
      "<TRT> " + Src("index000.htm"),
      "<SKP> " + Src(kEte + ".bak"),
      "<TRT> " + Src(kJapan + "/" + kJapanese + "000.htm"),
      // build pass, in the order of the names' UTF-8 bytes
      "<CPY> " + Src("haut.inc"),
      "<TRT> " + Src("index000.htm"),
      "<CPY> " + Src("map1.inc"),
      "<CPY> " + Src("map2.inc"),
      "<CPY> " + Src("site.mvf"),
      "<SKP> " + Src(kEte + ".bak"),
      "<CPY> " + Src(kOmega + "mega.css"),
      "<TRT> " + Src(kJapan + "/" + kJapanese + "000.htm"),
      "<INF> Et voil\xC3\xA0! 8 fichiers copi\xC3\xA9s ou trait\xC3\xA9s (sur 6).",
  };
  // The first read of the variables reaches the status line but not the journal, which is built
  // from after_read alone.
  std::vector<std::string> all = {
      "<INF> Lecture des variables dans le fichier \".mvf\" pour la 1\xC3\xA8re fois."};
  all.insert(all.end(), after_read.begin(), after_read.end());
  EXPECT_THAT(ui_.status_lines, ElementsAreArray(all));
  std::string journal =
      "Cr\xC3\xA9"
      "ation du fichier INF : 11/14/23 22:13:20\r\n";
  // Each journal line ends in CRLF, the creation line included.
  for (const std::string& line : after_read) journal += line + "\r\n";
  EXPECT_EQ(tmp_.Read("www/journal.txt"), journal);

  // The byte-order marks are gone, the markers work in their UTF-8 form, and
  // the template's other bytes reach the pages as they are.
  EXPECT_EQ(tmp_.Read("www/" + kLodz + "/index_fr.htm"),
            Lines({"", "", "<header>", "", "<html lang=\"fr\">", "<p>Bonjour, " + kLodz + "</p>",
                   "<a href=\"index_fr.htm\">Strona g\xC5\x82\xC3\xB3wna</a>", "",
                   "<p>pl! " + kOmega + "</p>"}));
  // Differs from the fr page only in the lang attribute, the language-only paragraph and the
  // linked page's name.
  EXPECT_EQ(tmp_.Read("www/" + kLodz + "/index_pl.htm"),
            Lines({"", "", "<header>", "", "<html lang=\"pl\">", "<p>Dzie\xC5\x84 dobry</p>",
                   "<a href=\"index_pl.htm\">Strona g\xC5\x82\xC3\xB3wna</a>", "",
                   "<p>pl! " + kOmega + "</p>"}));
  EXPECT_EQ(tmp_.Read("www/" + kLodz + "/" + kJapan + "/" + kJapanese + "_fr.htm"),
            Lines({"", "", "<p>../ " + kJapan + "/ 1</p>"}));
  // A file neither skipped nor treated is copied byte for byte.
  EXPECT_EQ(tmp_.Read("www/" + kLodz + "/" + kOmega + "mega.css"), "p {}\n");
  // The skipped .bak has no copy in the target.
  EXPECT_EQ(tmp_.Read("www/" + kLodz + "/" + kEte + ".bak"), "<missing>");

  // Map lines carry the same marker and padding as the template's language lines.
  const std::string fr = "$" + kPound + "fr   ";
  const std::string pl = "$" + kPound + "pl   ";
  // map1.inc is written in the project directory, with $$RACINE$$ left in it; the subdirectory's
  // entry is only under fr, the one language its template names.
  EXPECT_EQ(tmp_.Read(kLodz + "/map1.inc"),
            Lines({fr + "<a href=\"$$RACINE$$index_fr.htm\" target=\"_top\">" + kLodz + "</a>",
                   pl + "<a href=\"$$RACINE$$index_pl.htm\" target=\"_top\">" + kLodz + "</a>",
                   "<ul>", fr + "<li>",
                   fr + "<a href=\"$$RACINE$$" + kJapan + "/" + kJapanese +
                       "_fr.htm\" target=\"_top\">" + kJapan + "</a>",
                   fr + "</li>"}));
  // Only one line of map2.inc is checked, CRLF ending included.
  EXPECT_THAT(
      tmp_.Read(kLodz + "/map2.inc"),
      ::testing::HasSubstr(fr + "<a href=\"$$RACINE$$" + kJapan + "/" + kJapanese +
                           "_fr.htm\" target=\"_top\"><font color=\"$$MAP2COLTXTTITRE$$\">" +
                           kJapan + "</font></a>\r\n"));
}

TEST_F(Utf8ProjectTest, NameThatIsNotUtf8EndsTheRunWhileCounting) {
  WriteSite();
  // Adds a file whose name is not valid UTF-8 inside kJapan.
  tmp_.Write(kLodz + "/" + kJapan +
                 "/bad\xFF"
                 "name.htm",
             "x");
  // A hidden directory is never entered: its name does not matter.
  tmp_.Write(kLodz + "/.cach\xE9/x", "x");
  // The bad byte appears as the escape text "\xFF", in a path under Src(kJapan).
  EXPECT_EQ(Run(), "Nom de fichier qui n'est pas de l'UTF-8 valide : " + Src(kJapan) +
                       "/bad\\xFF"
                       "name.htm");
  // The run ends while counting, before any status line, map file or journal is written.
  EXPECT_THAT(ui_.status_lines, IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(tmp_ / (kLodz + "/map1.inc")));
  EXPECT_EQ(tmp_.Read("www/journal.txt"), "<missing>");
}

TEST_F(Utf8ProjectTest, ErrorsAreInUtf8AndNameTheirPlace) {
  // Shared by every case: a template whose only line is an include marker, and kJapan as an empty
  // directory for the last case to include.
  tmp_.Write("www/.keep", "");
  tmp_.Write(kLodz + "/index000.htm", "$$INC:D$$\r\n");
  std::filesystem::create_directories(tmp_ / (kLodz + "/" + kJapan));
  const std::string target = "CIB    " + tmp_.path() + "/www";
  struct Case {
    const char* name;
    std::vector<std::string> project;
    std::string error;
    std::string location;  // "" when the error names no place
  };
  const Case cases[] = {
      {"an unknown ENC value before the one that counts",
       {"ENC    " + kLodz, target, "ENC    utf-8"},
       "Encodage inconnu : \"" + kLodz + "\" (utf-8 ou windows-1252)",
       Src("site.mvf") + ", ligne 1"},
      {"a bad MAP value",
       {"ENC    utf-8", "MAP    " + kEte},
       "'" + kEte + "' n'est pas une valeur enti\xC3\xA8re correcte",
       Src("site.mvf") + ", ligne 2"},
      {"no target",
       {"ENC    utf-8"},
       "Aucun r\xC3\xA9pertoire cible : le fichier projet doit avoir une ligne \"CIB\" non vide",
       ""},
      {"an include that is a directory",
       {"ENC    utf-8", target, "INC    D=" + kJapan, "TRT    .htm"},
       "Acc\xC3\xA8s au fichier refus\xC3\xA9",
       Src(kJapan)},
  };
  // The same fixture runs each case in turn, rewriting site.mvf at the same path; SCOPED_TRACE
  // adds the case name to any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // Project lines are joined with CRLF, with no byte-order mark.
    for (const std::string& line : c.project) text += line + "\r\n";
    ui_.project_path = tmp_.Write(kLodz + "/site.mvf", text);
    EXPECT_EQ(Run(), c.error);
    EXPECT_EQ(last_location_, c.location);
  }
}

TEST_F(Utf8ProjectTest, WithoutEncTheSameTreeIsWindows1252) {
  // The path of a Windows-1252 project must have a Windows-1252 form: "Łódź"
  // has none.
  tmp_.Write("www/.keep", "");
  ui_.project_path =
      tmp_.Write(kLodz + "/site.mvf", Lines({"CIB    " + tmp_.path() + "/www", "TRT    .htm"}));
  // Without ENC the message is in Windows-1252: characters of the path that have a Windows-1252
  // form appear as one byte, the others as escaped UTF-8 bytes.
  EXPECT_EQ(Run(), "Nom de fichier sans \xE9quivalent Windows-1252 : " + tmp_.path() +
                       "/\\xC5\\x81\xF3"
                       "d\\xC5\\xBA/site.mvf");
  // Windows-1252 is reported even though the run fails.
  EXPECT_THAT(ui_.encodings, ElementsAre(TextEncoding::kWindows1252));
}

}  // namespace
}  // namespace morvane
