// The console program, run as a separate process on sites in temporary
// directories.

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/cli_runner.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::TempDir;
namespace fs = std::filesystem;

using Result = testing::CliResult;

// Capture files go into tmp_ itself, the default working directory; these tests compare chosen
// files, not whole trees. An empty env adds no variable, so such runs see the test process's own
// environment.
class CliTest : public ::testing::Test {
 protected:
  // Runs `cd dir && env morvane-cli args`, capturing both streams.
  Result Cli(const std::string& args, const std::string& env = "",
             const std::string& dir = "") {
    return testing::RunCli(dir.empty() ? tmp_.path() : dir, env, args, tmp_);
  }

  // A site with a template, a stylesheet and an information file.
  void WriteSite(const std::string& dir, const std::string& target) {
    tmp_.Write(target + "/.keep", "");
    tmp_.Write(dir + "/site.mvf", "CIB    " + tmp_.path() + "/" + target +
                                      "\r\nINF    journal.txt\r\nLAN    fr:_fr\r\n"
                                      "LAN    en:_en\r\nTRT    .htm\r\n");
    tmp_.Write(dir + "/index000.htm", "$$DATE$$ $$GENERATOR$$\r\n");
    tmp_.Write(dir + "/style.css", "body {}\n");
  }

  TempDir tmp_;
};

TEST_F(CliTest, HelpVersionAndUsageErrors) {
  Result help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("morvane-cli [--quiet] [--] PROJET.mvf"));
  EXPECT_THAT(help.out, HasSubstr("morvane-cli --safe [--quiet] [--] PROJET.mvf"));
  EXPECT_EQ(help.err, "");
  Result version = Cli("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "morvane-cli (Morvane) 1.0.0\n");
  // Each of these is a usage error: no argument, an unknown option, two projects, or an option
  // with no project. All give status 2, nothing on standard output and the usage text on standard
  // error.
  for (const char* args : {"", "--bogus x.mvf", "a.mvf b.mvf", "--quiet"}) {
    SCOPED_TRACE(args);
    Result usage = Cli(args);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_THAT(usage.err, HasSubstr("Usage"));
  }
}

TEST_F(CliTest, ARunLogsToStandardOutputInUtf8) {
  WriteSite("site", "www");
  // LC_ALL=C does not stop the log from being UTF-8: its fixed words keep their accented letters.
  Result run = Cli("site/site.mvf", "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_THAT(run.out, ::testing::StartsWith("<INF> Lecture des variables dans le fichier \".mvf\" "
                                          "pour la 1\xC3\xA8re fois.\n"));
  EXPECT_THAT(run.out, EndsWith("<INF> Et voil\xC3\xA0! 5 fichiers copi\xC3\xA9s ou "
                                "trait\xC3\xA9s (sur 3).\n"));
  EXPECT_EQ(tmp_.Read("www/site/index_en.htm"), "11/14/23 Morvane 1.0.0\r\n");
  // --quiet keeps the information file but drops the log lines.
  Result quiet = Cli("--quiet site/site.mvf");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_THAT(tmp_.Read("www/journal.txt"), HasSubstr("<!CP> " + tmp_.path() + "/site/style.css"));
}

TEST_F(CliTest, APathBeginningWithADashFollowsTheDoubleDash) {
  WriteSite("-site", "www");
  // "--" ends the options, so -site/site.mvf is taken as the project, and its mirror is www/-site.
  Result run = Cli("-- -site/site.mvf");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tmp_.Read("www/-site/style.css"), "body {}\n");
}

TEST_F(CliTest, SafeRefusesLinksThatLeaveTheSourceTree) {
  WriteSite("site", "www");
  tmp_.Write("private/id_rsa", "PRIVATE KEY");
  fs::create_symlink(tmp_.path() + "/private/id_rsa", tmp_.path() + "/site/key.txt");
  // The directory link is relative: ../private, seen from site/, leaves the source tree just as
  // the absolute file link does.
  fs::create_directory_symlink("../private", tmp_.path() + "/site/private");
  // Link targets in warnings are resolved to real paths, while the link's own path keeps tmp_'s
  // spelling, so the expected text uses both.
  const std::string real = fs::canonical(tmp_.path()).string();
  Result safe = Cli("--safe --quiet site/site.mvf");
  ASSERT_EQ(safe.status, 0) << safe.err;
  // Once each, in the order met.
  EXPECT_EQ(safe.err, "morvane-cli: attention : lien qui sort de l'arbre source, ignor\xC3\xA9 : " +
                          tmp_.path() + "/site/key.txt -> " + real + "/private/id_rsa\n" +
                          "morvane-cli: attention : lien qui sort de l'arbre source, ignor\xC3\xA9 : " +
                          tmp_.path() + "/site/private -> " + real + "/private\n");
  EXPECT_FALSE(fs::exists(tmp_.path() + "/www/site/key.txt"));
  EXPECT_FALSE(fs::exists(tmp_.path() + "/www/site/private"));
  EXPECT_EQ(tmp_.Read("www/site/style.css"), "body {}\n");
  // The private file itself is left as it was.
  EXPECT_EQ(tmp_.Read("private/id_rsa"), "PRIVATE KEY");
  // Without --safe, links are followed as they always were.
  Result trusting = Cli("--quiet site/site.mvf");
  ASSERT_EQ(trusting.status, 0) << trusting.err;
  EXPECT_EQ(trusting.err, "");
  EXPECT_EQ(tmp_.Read("www/site/key.txt"), "PRIVATE KEY");
}

TEST_F(CliTest, AFailedRunEndsWithTheErrorTextAndItsPlace) {
  Result missing = Cli("nothing.mvf");
  EXPECT_EQ(missing.status, 1);
  // A missing project gives status 1 and "erreur dans" with the absolute path, then the message on
  // a line of its own.
  EXPECT_EQ(missing.err, "morvane-cli: erreur dans " + tmp_.path() +
                             "/nothing.mvf :\nFichier introuvable.\n");
  tmp_.Write("site/site.mvf", "CIB    " + tmp_.path() + "/www\r\nMAP    deux\r\n");
  Result bad = Cli("site/site.mvf");
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, EndsWith(", ligne 2 :\n'deux' n'est pas une valeur enti\xC3\xA8re correcte.\n"));
  EXPECT_EQ(bad.err.find('\r'), std::string::npos);
}

TEST_F(CliTest, SourceDateEpochMustBeAWholeNumber) {
  WriteSite("site", "www");
  // A fractional epoch is refused with status 1, not rounded.
  Result run = Cli("site/site.mvf", "SOURCE_DATE_EPOCH=12.5");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, EndsWith("SOURCE_DATE_EPOCH='12.5' n'est pas un nombre entier.\n"));
}

TEST_F(CliTest, AUtf8ProjectIsShownAsItIs) {
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";
  const std::string src = tmp_.path() + "/" + lodz;
  tmp_.Write("www/.keep", "");
  tmp_.Write(lodz + "/site.mvf", "ENC    utf-8\r\nCIB    " + tmp_.path() +
                                     "/www\r\nINF    journal.txt\r\nLAN    fr:_fr\r\n"
                                     "TRT    .htm\r\n");
  // The directive line, in its two-byte form, leaves an empty line at the head of the page, as the
  // expected index_fr.htm shows.
  tmp_.Write(lodz + "/index000.htm", "$\xC2\xA3\xC2\xA3L:fr\r\n<p>" + lodz + "</p>\r\n");
  tmp_.Write(lodz + "/bad000.htm", "<p>ok</p>\r\n<p>caf\xE9</p>\r\n");
  // The project path is put in single quotes for the shell command RunCli builds.
  Result run = Cli("'" + lodz + "/site.mvf'", "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C");
  EXPECT_EQ(run.status, 0);
  // The warning, on standard error only; the log, on standard output in the
  // project's own UTF-8, never converted a second time.
  EXPECT_EQ(run.err, "morvane-cli: attention : " + src +
                         "/bad000.htm:2: n'est pas de l'UTF-8 valide, alors que le projet est en "
                         "UTF-8\n");
  std::string log =
      "<INF> Lecture des variables dans le fichier \".mvf\" pour la 1\xC3\xA8re fois.\n";
  for (const char* line :
       {"<TRT> /bad000.htm", "<TRT> /index000.htm", "<TRT> /bad000.htm", "<TRT> /index000.htm",
        "<CPY> /map1.inc", "<CPY> /map2.inc", "<CPY> /site.mvf"}) {
    // insert(6, src) puts the source directory after the six-character tag "<TRT> ", so "<TRT>
    // /bad000.htm" becomes "<TRT> " + src + "/bad000.htm".
    log += std::string(line).insert(6, src) + "\n";
  }
  log += "<INF> Et voil\xC3\xA0! 5 fichiers copi\xC3\xA9s ou trait\xC3\xA9s (sur 3).\n";
  EXPECT_EQ(run.out, log);
  EXPECT_THAT(tmp_.Read("www/journal.txt"),
              ::testing::StartsWith("Cr\xC3\xA9"
                                    "ation du fichier INF : 11/14/23 22:13:20\r\n"));
  EXPECT_EQ(tmp_.Read("www/" + lodz + "/index_fr.htm"), "\r\n<p>" + lodz + "</p>\r\n");

  // An unknown ENC value ends the run at its line, with its exact text.
  tmp_.Write(lodz + "/site.mvf", "ENC    latin9\r\nENC    utf-8\r\n");
  Result bad = Cli("'" + lodz + "/site.mvf'");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "morvane-cli: erreur dans " + src +
                         "/site.mvf, ligne 1 :\n"
                         "Encodage inconnu : \"latin9\" (utf-8 ou windows-1252)\n");
}

TEST_F(CliTest, WarningsChangeNeitherTheLogNorTheExitStatus) {
  WriteSite("site", "www");
  Result plain = Cli("site/site.mvf", "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  // The same site afresh, with its template saved in UTF-8.
  for (const char* made : {"www", "site/map1.inc", "site/map2.inc"}) fs::remove_all(tmp_ / made);
  tmp_.Write("www/.keep", "");
  tmp_.Write("site/index000.htm", "$$DATE$$ \xC3\xA9t\xC3\xA9\r\n");
  Result warned = Cli("site/site.mvf", "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C");
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "morvane-cli: attention : " + tmp_.path() +
                            "/site/index000.htm:1: semble \xC3\xAAtre en UTF-8 : ajoutez au "
                            "fichier projet la ligne \"ENC    utf-8\"\n");
  // The UTF-8 template gives the same log, and the page keeps its bytes as written.
  EXPECT_EQ(warned.out, plain.out);
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "11/14/23 \xC3\xA9t\xC3\xA9\r\n");
}

TEST_F(CliTest, PinnedRunsIntoFreshTargetsGiveIdenticalTrees) {
  WriteSite("site", "one");
  // LC_TIME=C replaces LC_ALL here; the pinned epoch gives both trees the same dates.
  const std::string pinned = "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_TIME=C";
  ASSERT_EQ(Cli("site/site.mvf", pinned).status, 0);
  tmp_.Write("site/site.mvf", "CIB    " + tmp_.path() +
                                  "/two\r\nINF    journal.txt\r\nLAN    fr:_fr\r\n"
                                  "LAN    en:_en\r\nTRT    .htm\r\n");
  tmp_.Write("two/.keep", "");
  ASSERT_EQ(Cli("site/site.mvf", pinned).status, 0);
  // The project file itself differs (its CIB line); everything else is equal.
  const int raw = std::system(("diff -r -x site.mvf -x journal.txt '" + tmp_.path() + "/one' '" +
                               tmp_.path() + "/two' >/dev/null")
                                  .c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0);
}

// The bundled example, copied into the temporary directory as site/, with
// the target root www/ that its project names.
class ExampleCliTest : public CliTest {
 protected:
  // Removing site/ first lets CopyExample be called again in one test to get a fresh copy.
  void CopyExample() {
    fs::remove_all(tmp_ / "site");
    fs::copy(MORVANE_SOURCE_DIR "/examples/site", tmp_ / "site", fs::copy_options::recursive);
    fs::create_directories(tmp_ / "www");
  }
  // Every file below `dir` with its modification time.
  std::map<std::string, fs::file_time_type> Times(const std::string& dir) {
    std::map<std::string, fs::file_time_type> times;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) times[entry.path().string()] = entry.last_write_time();
    }
    return times;
  }
  // The same pinning as CheckCliTest's kEnv, but with LC_TIME in place of LC_ALL.
  static constexpr char kPinned[] = "SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_TIME=C";
};

TEST_F(ExampleCliTest, ASecondRunCopiesNothingAndRewritesNoPage) {
  CopyExample();
  ASSERT_EQ(Cli("site/site.mvf").status, 0);
  const auto before = Times(tmp_ / "www/site");
  Result again = Cli("site/site.mvf");
  ASSERT_EQ(again.status, 0) << again.err;
  int unchanged = 0;
  std::istringstream lines(again.out);
  // A line starting with "<CPY> " would be a copy made again; rfind(prefix, 0) == 0 tests that the
  // line starts with the prefix.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("<CPY> ", 0), 0u) << line;
    if (line.rfind("<!CP> ", 0) == 0) ++unchanged;
  }
  EXPECT_GT(unchanged, 0);
  // Equal times show that the second run rewrote no page and no copy.
  EXPECT_EQ(Times(tmp_ / "www/site"), before);
}

TEST_F(ExampleCliTest, PinnedRunsGiveIdenticalTrees) {
  for (const char* target : {"one", "two"}) {
    CopyExample();
    ASSERT_EQ(Cli("site/site.mvf", kPinned).status, 0);
    fs::rename(tmp_ / "www", tmp_ / target);
  }
  const int raw = std::system(("diff -r '" + tmp_.path() + "/one' '" + tmp_.path() + "/two'").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 0);
}

}  // namespace
}  // namespace morvane
