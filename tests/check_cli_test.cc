// --check and --prune of the console program, run as a separate process on
// sites in temporary directories.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/cli_runner.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;
namespace fs = std::filesystem;

using Result = testing::CliResult;

// Pinned epoch, time zone and locale, passed through env to every run of this fixture, so dates
// and messages come out the same each time.
constexpr char kEnv[] = "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C";

// Runs start in tmp_, which holds the sources and the target, and their streams are captured in
// out_. Because out_ is a separate directory, the capture files never appear in a Snapshot of
// tmp_, and two snapshots can be compared whole.
class CheckCliTest : public ::testing::Test {
 protected:
  // Relative paths in args, such as site/site.mvf, resolve against tmp_ because RunCli changes
  // into it first.
  Result Cli(const std::string& args) {
    return testing::RunCli(tmp_.path(), kEnv, args, out_);
  }

  // Every file and directory below the temporary directory: bytes, mode and
  // modification time to the nanosecond.
  std::map<std::string, std::tuple<std::string, unsigned, long long>> Snapshot() {
    // Keyed by path relative to tmp_, so snapshots taken at different times compare entry by
    // entry. Equal maps mean no entry was added, removed, rewritten, given another mode or even
    // touched.
    std::map<std::string, std::tuple<std::string, unsigned, long long>> snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
      struct stat st {};
      // lstat reports the link itself and not what it points to, so a symbolic link's own mode and
      // time are what is recorded.
      lstat(entry.path().c_str(), &st);
      const std::string relative = fs::relative(entry.path(), tmp_.path()).string();
      // Directories carry "<dir>" instead of bytes, so only their mode and time count. The time
      // packs seconds and nanoseconds into one number: 1700000000 s and 5 ns give
      // 1700000000000000005, well inside long long.
      snapshot[relative] = {entry.is_regular_file() ? tmp_.Read(relative) : "<dir>",
                            static_cast<unsigned>(st.st_mode),
                            st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return snapshot;
  }

  // A site with a little of everything, its target www/ made already.
  void WriteSmallSite() {
    // www/.keep makes the target root exist. CIB ../www is taken from the project's directory, so
    // pages land in the mirror www/site/. With two LAN lines each template gives two pages:
    // index000.htm gives index_fr.htm and index_en.htm, because the three characters before .htm
    // are dropped and the suffix is added.
    tmp_.Write("www/.keep", "");
    tmp_.Write("site/site.mvf",
               "CIB    ../www\r\nINF    journal.txt\r\nLAN    fr:_fr\r\nLAN    en:_en\r\n"
               "TRT    .htm\r\nSKP    .mvf\r\nSKP    .inc\r\n");
    tmp_.Write("site/index000.htm", "<a href=\"sub/page$\xA3$.htm\">p</a>\r\n");
    // A link to a page the run makes, with a fragment; the clean check in
    // ExitStatusesAndTheBundledExample shows that such a link is not reported as broken.
    tmp_.Write("site/sub/page000.htm", "<a href=\"../index_fr.htm#top\">i</a>\r\n");
    tmp_.Write("site/style.css", "body {}\n");
    tmp_.Write("site/img/logo.png", "PNG");
  }

  TempDir tmp_;
  TempDir out_;
};

// Status 3 means findings without an error. The report lists the planned actions first, then each
// finding as file:line: message. Project file findings come first, then templates, then broken
// links named after the generated pages that hold them.
TEST_F(CheckCliTest, EveryMistakeIsFoundAndNothingIsWritten) {
  tmp_.Write("www/.keep", "");
  tmp_.Write("site/site.mvf",
             "CIB    ../www\r\nLAN    fr:_fr\r\nLAN    en:_en\r\nTRT    .htm\r\nSKP    .mvf\r\n"
             "SKP    .inc\r\nVAR    $$COURRIEL$$=a@b.c\r\nINC    MENU=menu.inc\r\n"
             "cib    ../autre\r\nSKP   .bak\r\nABC    x\r\n");
  tmp_.Write("site/index123.htm",
             "<a href=\"mailto:$$COURIEL$$\">m</a>\r\n$\xA3" "FR   bonjour\r\n$\xA3" "fr  salut\r\n"
             "$$INC:MENU$$ x\r\n$$INC:MENUS$$\r\n<a href=\"sub/page_fr.htm#top\">ok</a>\r\n"
             "<a href=\"absent.htm?x=1\">bad</a>\r\n<img src=\"http://example.org/x.png\">\r\n");
  tmp_.Write("site/menu.inc", "menu\r\n");
  // With the three characters before .htm removed, "faq" leaves nothing and "ab" leaves too
  // little, so both give _fr.htm and _en.htm. faq.htm, met after ab.htm, is reported as giving the
  // same pages, and both are reported as too short.
  tmp_.Write("site/faq.htm", "x\r\n");
  tmp_.Write("site/ab.htm", "y\r\n");
  // The ~ name is outside TRT .htm, so it is listed as a copy and flagged as a leftover that would
  // be published.
  tmp_.Write("site/page.htm~", "b\r\n");
  tmp_.Write("site/sub/page123.htm",
             "<a href=\"../index_fr.htm\">up</a>\r\n<link href=\"../nope.css\">\r\n");
  const auto before = Snapshot();

  const Result check = Cli("--check site/site.mvf");
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_EQ(check.out,
            "nouveau   _fr.htm\n"
            "nouveau   _en.htm\n"
            "nouveau   _fr.htm\n"
            "nouveau   _en.htm\n"
            "nouveau   index_fr.htm\n"
            "nouveau   index_en.htm\n"
            "copié     page.htm~\n"
            "nouveau   sub/page_fr.htm\n"
            "nouveau   sub/page_en.htm\n"
            "site.mvf:9: mot-clé \"cib\" ignoré : les mots-clés s'écrivent en majuscules "
            "(\"CIB\")\n"
            "site.mvf:10: les colonnes 4 à 7 de la ligne \"SKP\" ne sont pas quatre blancs : la "
            "valeur commence à la colonne 8\n"
            "site.mvf:11: mot-clé inconnu \"ABC\" : la ligne est ignorée\n"
            "ab.htm:1: nom de modèle trop court : les trois caractères avant l'extension sont "
            "retirés du nom des pages (\".htm\")\n"
            "faq.htm:1: le modèle donne la page \"_fr.htm\", que donne déjà \"ab.htm\"\n"
            "faq.htm:1: le modèle donne la page \"_en.htm\", que donne déjà \"ab.htm\"\n"
            "faq.htm:1: nom de modèle trop court : les trois caractères avant l'extension sont "
            "retirés du nom des pages (\".htm\")\n"
            "index123.htm:1: variable inconnue \"$$COURIEL$$\" : le texte est recopié tel quel\n"
            "index123.htm:2: la ligne \"$£FR   \" n'est ni une directive ni le marqueur d'une "
            "langue du projet : elle n'atteint aucune page\n"
            "index123.htm:3: la ligne \"$£fr  s\" n'est ni une directive ni le marqueur d'une "
            "langue du projet : elle n'atteint aucune page\n"
            "index123.htm:4: \"$$INC:\" n'est pas seul sur sa ligne : la ligne est recopiée "
            "telle quelle\n"
            "index123.htm:5: inclusion \"MENUS\" sans ligne INC dans le projet : la ligne est "
            "recopiée telle quelle\n"
            "page.htm~:1: fichier qui ressemble à une sauvegarde d'éditeur ou à un reste de "
            "fusion : il serait publié\n"
            "index_fr.htm:5: lien cassé : \"absent.htm?x=1\"\n"
            "index_en.htm:5: lien cassé : \"absent.htm?x=1\"\n"
            "sub/page_fr.htm:2: lien cassé : \"../nope.css\"\n"
            "sub/page_en.htm:2: lien cassé : \"../nope.css\"\n");
  // Equal snapshots show that --check created, changed and touched nothing, in the sources or in
  // the target.
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(CheckCliTest, ExitStatusesAndTheBundledExample) {
  WriteSmallSite();
  // The small site gives no finding, so the status is 0.
  const Result clean = Cli("--check site/site.mvf");
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;

  // A template whose directive line ends the run with an error. --check and a plain run both give
  // status 1 and the same standard error, and --check lists nothing on standard output.
  tmp_.Write("site/bad000.htm", "$\xA3\xA3" "D:x\r\n");
  const Result failed = Cli("--check site/site.mvf");
  const Result run = Cli("site/site.mvf");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(run.status, 1);
  // The error is shown as a run shows it.
  EXPECT_EQ(failed.err, run.err);
  EXPECT_EQ(failed.out, "");

  // The bundled example's project names www/ beside site/ as its target, so www/ is made first;
  // MORVANE_SOURCE_DIR comes from the build.
  fs::create_directories(tmp_ / "example/www");
  fs::copy(MORVANE_SOURCE_DIR "/examples/site", tmp_ / "example/site", fs::copy_options::recursive);
  const Result example = Cli("--check example/site/site.mvf");
  EXPECT_EQ(example.status, 0) << example.out << example.err;
}

// A file in another encoding than the project's is a finding at the line
// the warning names; the warning itself is on standard error, as in a run.
TEST_F(CheckCliTest, EncodingWarningsAreFindings) {
  tmp_.Write("www/.keep", "");
  tmp_.Write("site/site.mvf",
             "CIB    ../www\r\nLAN    fr:_fr\r\nTRT    .htm\r\nSKP    .mvf\r\nSKP    .inc\r\n");
  tmp_.Write("site/utf000.htm", "<p>a</p>\r\n<p>caf\xC3\xA9</p>\r\n");
  const auto before = Snapshot();
  const Result check = Cli("--check site/site.mvf");
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_EQ(check.out,
            "nouveau   utf_fr.htm\n"
            "utf000.htm:2: semble \xC3\xAAtre en UTF-8 : ajoutez au fichier projet la ligne "
            "\"ENC    utf-8\"\n");
  // The same warning goes to standard error, prefixed with the program's name and carrying the
  // template's absolute path, while the report uses the path relative to the project.
  EXPECT_THAT(check.err, HasSubstr("morvane-cli: attention : " + tmp_.path() +
                                   "/site/utf000.htm:2: semble \xC3\xAAtre en UTF-8 : ajoutez au "
                                   "fichier projet la ligne \"ENC    utf-8\"\n"));
  EXPECT_EQ(Snapshot(), before);

  // With the line the project asks for, nothing is left to say.
  tmp_.Write("site/site.mvf", "ENC    utf-8\r\nCIB    ../www\r\nLAN    fr:_fr\r\nTRT    .htm\r\n"
                              "SKP    .mvf\r\nSKP    .inc\r\n");
  const Result utf8 = Cli("--check site/site.mvf");
  EXPECT_EQ(utf8.status, 0) << utf8.out << utf8.err;
  EXPECT_EQ(utf8.out, "nouveau   utf_fr.htm\n");
  EXPECT_THAT(utf8.err, Not(HasSubstr("attention")));
}

// Links: one in the sources that leads out of them is a finding (and with
// --safe is left out), one in the target where a directory of the site
// belongs ends the check as it would end the run. Nothing is written.
TEST_F(CheckCliTest, LinksThatLeaveATreeAreFoundAndNothingIsWritten) {
  WriteSmallSite();
  tmp_.Write("outside/secret.txt", "secret");
  // The link points out of site/ by an absolute path, so the expected finding names its target
  // with tmp_'s path.
  fs::create_symlink(tmp_ / "outside/secret.txt", tmp_ / "site/secret.txt");
  const std::string finding =
      "secret.txt:1: lien symbolique qui sort de l'arbre source, vers \"" + tmp_.path() +
      "/outside/secret.txt\" : ";
  const auto before = Snapshot();

  // Without --safe the linked file is listed as a copy, and the finding says what it points to
  // would be published.
  const Result open = Cli("--check site/site.mvf");
  EXPECT_EQ(open.status, 3) << open.err;
  EXPECT_THAT(open.out, HasSubstr("copi\xC3\xA9     secret.txt\n"));
  EXPECT_THAT(open.out, HasSubstr(finding + "ce qu'il d\xC3\xA9signe serait publi\xC3\xA9 "
                                            "(--safe le refuserait)\n"));

  const Result safe = Cli("--safe --check site/site.mvf");
  EXPECT_EQ(safe.status, 3) << safe.err;
  // Two blanks before the name match only a listing line; the finding line also holds secret.txt,
  // but as "secret.txt:1:".
  EXPECT_THAT(safe.out, Not(HasSubstr("  secret.txt\n")));
  EXPECT_THAT(safe.out, HasSubstr(finding + "ignor\xC3\xA9 (--safe)\n"));
  EXPECT_THAT(safe.err, HasSubstr("morvane-cli: attention : lien qui sort de l'arbre source, "
                                  "ignor\xC3\xA9 : " + tmp_.path() + "/site/secret.txt -> " +
                                  tmp_.path() + "/outside/secret.txt\n"));
  EXPECT_EQ(Snapshot(), before);

  fs::remove(tmp_ / "site/secret.txt");
  // With the source link removed, www/site/sub is made a link to outside/, at the place where the
  // mirror of site/sub belongs. The check ends with status 1, and the later snapshot is compared
  // with this linked state.
  fs::create_directories(tmp_ / "www/site");
  fs::create_directory_symlink(tmp_ / "outside", tmp_ / "www/site/sub");
  const auto linked = Snapshot();
  const Result refused = Cli("--check site/site.mvf");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("Lien symbolique refus\xC3\xA9 : la g\xC3\xA9n\xC3\xA9ration "
                                     "n'\xC3\xA9" "crit pas \xC3\xA0 travers un lien.\n"));
  EXPECT_EQ(Snapshot(), linked);
}

// A UTF-8 project's report is UTF-8 through and through: its names, its
// lines and its fixed words; its markup is found with the two-byte pound.
TEST_F(CheckCliTest, ReportOfAUtf8ProjectIsUtf8) {
  tmp_.Write("www/.keep", "");
  tmp_.Write("site/site.mvf", "ENC    utf-8\r\nCIB    ../www\r\nLAN    fr:_fr\r\nTRT    .htm\r\n"
                              "SKP    .mvf\r\nSKP    .inc\r\n");
  tmp_.Write("site/caf\xC3\xA9" "000.htm",
             "<p>$$COURRIEL$$</p>\r\n"
             "$\xC2\xA3" "FR   perdu\r\n"
             "$\xC2\xA3" "fr   gard\xC3\xA9\r\n"
             "<a href=\"\xC3\xA9t\xC3\xA9.htm\">x</a>\r\n");
  const auto before = Snapshot();
  const Result check = Cli("--check site/site.mvf");
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_EQ(check.out,
            "nouveau   caf\xC3\xA9_fr.htm\n"
            "caf\xC3\xA9" "000.htm:1: variable inconnue \"$$COURRIEL$$\" : le texte est "
            "recopi\xC3\xA9 tel quel\n"
            "caf\xC3\xA9" "000.htm:2: la ligne \"$\xC2\xA3" "FR   \" n'est ni une directive ni le "
            "marqueur d'une langue du projet : elle n'atteint aucune page\n"
            "caf\xC3\xA9_fr.htm:3: lien cass\xC3\xA9 : \"\xC3\xA9t\xC3\xA9.htm\"\n");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(CheckCliTest, WhatCheckSaysIsWhatTheRunThenDoes) {
  WriteSmallSite();
  // The first run builds the target, so the check compares the sources against real copies and
  // pages.
  ASSERT_EQ(Cli("site/site.mvf").status, 0);
  // One page changes, one page is new, one copy changes, the rest stays.
  tmp_.Write("site/index000.htm", "<p>autre</p>\r\n");
  tmp_.Write("site/new000.htm", "<p>nouveau</p>\r\n");
  tmp_.Write("site/style.css", "body { color: red }\n");
  // An hour added to the stylesheet's time makes it clearly newer than the copy the first run
  // made.
  fs::last_write_time(tmp_ / "site/style.css",
                      fs::last_write_time(tmp_ / "site/style.css") + std::chrono::hours(1));
  // A file in the mirror that no run made; the listing calls it étranger.
  tmp_.Write("www/site/notes.txt", "mine");
  const auto before = Snapshot();
  const Result check = Cli("--check site/site.mvf");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(check.out,
            "modifié   index_fr.htm\n"
            "modifié   index_en.htm\n"
            "nouveau   new_fr.htm\n"
            "nouveau   new_en.htm\n"
            "copié     style.css\n"
            "conservé  img/logo.png\n"
            "inchangé  sub/page_fr.htm\n"
            "inchangé  sub/page_en.htm\n"
            "étranger  notes.txt\n");

  // The run then does what the check listed. The changed stylesheet gets <CPY> and the kept logo
  // gets <!CP>. The changed pages get new bytes and the new template gets new files. Entries
  // listed as unchanged or kept stay identical, time included.
  const Result run = Cli("site/site.mvf");
  ASSERT_EQ(run.status, 0);
  EXPECT_THAT(run.out, HasSubstr("<CPY> " + tmp_.path() + "/site/style.css\n"));
  EXPECT_THAT(run.out, HasSubstr("<!CP> " + tmp_.path() + "/site/img/logo.png\n"));
  const auto after = Snapshot();
  for (const char* page : {"index_fr.htm", "index_en.htm"}) {
    SCOPED_TRACE(page);
    EXPECT_NE(std::get<0>(after.at(std::string("www/site/") + page)),
              std::get<0>(before.at(std::string("www/site/") + page)));
  }
  for (const char* page : {"new_fr.htm", "new_en.htm"}) {
    EXPECT_FALSE(before.contains(std::string("www/site/") + page));
    EXPECT_TRUE(after.contains(std::string("www/site/") + page));
  }
  for (const char* page : {"sub/page_fr.htm", "sub/page_en.htm", "img/logo.png"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(after.at(std::string("www/site/") + page), before.at(std::string("www/site/") + page));
  }
}

TEST_F(CheckCliTest, PruneRemovesOnlyWhatAnEarlierRunMade) {
  WriteSmallSite();
  tmp_.Write("site/old/gone.txt", "x");
  // Without a manifest nothing is pruned, and the run says so.
  const Result first = Cli("--prune site/site.mvf");
  EXPECT_EQ(first.status, 0);
  EXPECT_THAT(first.err, HasSubstr("pas de manifeste"));
  // The first run leaves a manifest named after the project's directory at the target root; later
  // prunes rely on it to know what earlier runs made.
  EXPECT_TRUE(fs::exists(tmp_ / "www/.morvane-manifest-site"));

  // The template renamed, a file deleted, an author's file in the target.
  fs::rename(tmp_ / "site/index000.htm", tmp_ / "site/accueil000.htm");
  fs::remove_all(tmp_ / "site/old");
  tmp_.Write("www/site/mine.txt", "mine");
  // A run that fails prunes nothing.
  tmp_.Write("site/bad000.htm", "$\xA3\xA3" "D:x\r\n");
  EXPECT_EQ(Cli("--prune site/site.mvf").status, 1);
  EXPECT_TRUE(fs::exists(tmp_ / "www/site/index_fr.htm"));
  // The copy of old/gone.txt survives, since the failed run deleted nothing.
  EXPECT_TRUE(fs::exists(tmp_ / "www/site/old/gone.txt"));
  fs::remove(tmp_ / "site/bad000.htm");

  const Result check = Cli("--check site/site.mvf");
  // Stale entries (périmé) come sorted by path, en before fr, followed by foreign ones. mine.txt
  // is foreign, and the prune below leaves it in place.
  EXPECT_THAT(check.out, HasSubstr("périmé    index_en.htm\npérimé    index_fr.htm\n"
                                   "périmé    old/gone.txt\nétranger  mine.txt\n"));
  const Result prune = Cli("--prune site/site.mvf");
  ASSERT_EQ(prune.status, 0) << prune.err;
  // <DEL> paths keep the CIB value as written, not normalised: the project directory, then ../www,
  // then the mirror site/.
  const std::string mirror = tmp_.path() + "/site/../www/site/";
  // Files are deleted before the directory that held them: old/gone.txt first, then the emptied
  // old.
  EXPECT_THAT(prune.out, HasSubstr("<DEL> " + mirror + "index_en.htm\n<DEL> " + mirror +
                                   "index_fr.htm\n<DEL> " + mirror + "old/gone.txt\n<DEL> " +
                                   mirror + "old\n"));
  // The information file gets the same lines ended with CR LF, while standard output ends them
  // with LF.
  EXPECT_THAT(tmp_.Read("www/journal.txt"), HasSubstr("<DEL> " + mirror + "old/gone.txt\r\n"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/index_fr.htm"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/old"));
  EXPECT_TRUE(fs::exists(tmp_ / "www/site/accueil_fr.htm"));
  EXPECT_EQ(tmp_.Read("www/site/mine.txt"), "mine");

  // A manifest cut short by a crash is no manifest: nothing is pruned.
  const std::string manifest = tmp_.Read("www/.morvane-manifest-site");
  // Cutting 30 bytes from the end leaves an incomplete manifest. With style.css removed from the
  // sources its copy would be stale, yet the prune deletes nothing and the copy stays.
  tmp_.Write("www/.morvane-manifest-site", manifest.substr(0, manifest.size() - 30));
  fs::remove(tmp_ / "site/style.css");
  const Result cut = Cli("--prune site/site.mvf");
  EXPECT_EQ(cut.status, 0);
  EXPECT_THAT(cut.err, HasSubstr("illisible ou incomplet"));
  EXPECT_THAT(cut.out, Not(HasSubstr("<DEL>")));
  EXPECT_TRUE(fs::exists(tmp_ / "www/site/style.css"));
}

}  // namespace
}  // namespace morvane
