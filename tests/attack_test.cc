// Attacks on the files around a site, as an attacker or a careless author
// would make them: the run must never write outside the target tree and
// the two map files, nor publish what lies outside the source tree when
// asked not to. The engine's decisions are played on the in-memory
// platform; what rests on the system's calls (links on disk, directories
// swapped during a run) is played on disk. Every test checks that the file
// outside is untouched, byte for byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/messages.h"
#include "run/generation_run.h"
#include "tests/engine_fixture.h"
#include "tests/memory_engine_fixture.h"
#include "tests/site_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using testing::kEpoch;
using testing::RecordingFrontEnd;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

constexpr char kSecret[] = "secret bytes\r\n\x01\xFF";

// A site with a template at the root and one below, a stylesheet, the pages
// of an earlier run, and a directory outside both trees that holds a file.
class MemoryAttackTest : public testing::MemoryEngineTest {
 protected:
  void WriteSite(const std::vector<std::string>& project = {"CIB    ../www", "LAN    fr:_fr",
                                                             "TRT    .htm"}) {
    std::string text;
    for (const std::string& line : project) text += line + "\r\n";
    ui_.project_path = Write("site/site.mvf", text);
    Write("site/index123.htm", "new index\r\n");
    Write("site/style.css", "p {}\n");
    Write("site/sub/page456.htm", "new sub\r\n");
    Write("www/site/index_fr.htm", "old index fr");
    Write("www/site/sub/page_fr.htm", "old sub fr");
    Write("outside/secret.txt", kSecret);
    outside_ = Tree("outside");
  }

  // Runs `swap` at the event pump that follows the `nth` status line equal
  // to `line`.
  void At(const std::string& line, int nth, std::function<void()> swap) {
    ui_.on_pump = [this, line, nth, swap, seen = std::size_t{0}]() mutable {
      if (ui_.status_lines.size() == seen) return;
      seen = ui_.status_lines.size();
      if (ui_.status_lines.back() == line && --nth == 0) swap();
    };
  }
  using MemoryEngineTest::At;

  void ExpectOutsideUntouched() {
    EXPECT_EQ(Tree("outside"), outside_);
    EXPECT_EQ(Read("outside/secret.txt"), kSecret);
    EXPECT_THAT(TemporaryFiles(), IsEmpty());
  }

  std::map<std::string, std::string> outside_;
};

TEST_F(MemoryAttackTest, MirrorDirectoryThatIsALinkEndsTheRun) {
  struct Case {
    const char* mirror;  // made a link to the outside directory
    const char* target;
  };
  const Case cases[] = {
      {"www/site/sub", "../../outside"},
      {"www/site", "../outside"},
      // A link that stays in the target tree is not followed either.
      {"www/site/sub", "../other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror + std::string(" -> ") + c.target);
    memory_.RemoveAll(At("www"));
    WriteSite();
    memory_.RemoveAll(At(c.mirror));
    memory_.AddDirectory(At("www/other"));
    memory_.AddLink(At(c.mirror), c.target);
    EXPECT_EQ(Run(), kErrLinkRefused);
    EXPECT_EQ(last_location_, At("site/../" + std::string(c.mirror)));
    EXPECT_EQ(Tree("www/other"), (std::map<std::string, std::string>{}));
    ExpectOutsideUntouched();
  }
}

// In a UTF-8 project the refusals speak UTF-8, like every other error, and
// name the paths as the file system gives them.
TEST_F(MemoryAttackTest, RefusalsOfAUtf8ProjectAreInUtf8) {
  const std::string outside = "../outside/\xC3\xA9t\xC3\xA9.txt";
  WriteSite({"ENC    utf-8", "CIB    ../www", "INF    " + outside, "LAN    fr:_fr", "TRT    .htm"});
  EXPECT_EQ(Run(), Cp1252ToUtf8(kErrInfoOutsideTargetA) + outside +
                       Cp1252ToUtf8(kErrInfoOutsideTargetB));
  ExpectOutsideUntouched();

  memory_.RemoveAll(At("www"));
  WriteSite({"ENC    utf-8", "CIB    ../www", "LAN    fr:_fr", "TRT    .htm"});
  memory_.RemoveAll(At("www/site/sub"));
  memory_.AddLink(At("www/site/sub"), "../../outside");
  EXPECT_EQ(Run(), Cp1252ToUtf8(kErrLinkRefused));
  EXPECT_EQ(last_location_, At("site/../www/site/sub"));
  ExpectOutsideUntouched();
}

TEST_F(MemoryAttackTest, LinkSwappedInBeforeTheBuildPassEntersTheDirectory) {
  WriteSite();
  // The root's template is treated in the build pass; its sub-directory's
  // mirror is opened only afterwards.
  At("<TRT> " + At("site/index123.htm"), 2, [this] {
    memory_.RemoveAll(At("www/site/sub"));
    memory_.AddLink(At("www/site/sub"), "../../outside");
  });
  EXPECT_EQ(Run(), kErrLinkRefused);
  EXPECT_EQ(last_location_, At("site/../www/site/sub"));
  EXPECT_EQ(Read("www/site/index_fr.htm"), "new index\r\n");
  ExpectOutsideUntouched();
}

TEST_F(MemoryAttackTest, LinkSwappedInAfterTheDirectoryWasOpenedLeadsNoWriteOut) {
  WriteSite();
  Write("site/sub/data.css", "q {}\n");
  At("<TRT> " + At("site/sub/page456.htm"), 2, [this] {
    memory_.RemoveAll(At("www/site/sub"));
    memory_.AddLink(At("www/site/sub"), "../../outside");
  });
  // The page goes to the directory that was opened, which is gone.
  EXPECT_EQ(Run(), kErrFileNotFound);
  EXPECT_EQ(last_location_, At("site/../www/site/sub/page_fr.htm"));
  ExpectOutsideUntouched();
}

TEST_F(MemoryAttackTest, PageAndCopyThatAreLinksAreReplacedNotFollowed) {
  WriteSite();
  memory_.AddLink(At("www/site/index_fr.htm"), "../../outside/secret.txt");
  memory_.AddLink(At("www/site/style.css"), "../../outside/secret.txt");
  // A link whose time is the source's is no unchanged copy.
  memory_.SetModTime(At("outside/secret.txt"), *memory_.ModTime(At("site/style.css")));
  outside_ = Tree("outside");
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(Read("www/site/index_fr.htm"), "new index\r\n");
  EXPECT_EQ(Read("www/site/style.css"), "p {}\n");
  EXPECT_EQ(Tree("www/site").at("style.css"), "p {}\n");
  EXPECT_THAT(ui_.replace_questions, ElementsAre(At("site/../www/site/style.css")));
  ExpectOutsideUntouched();
}

TEST_F(MemoryAttackTest, InformationFileOutsideTheTargetEndsTheRunAtItsLine) {
  const std::string values[] = {
      "../outside/secret.txt",   "../site/site.mvf",   "../../t/site/index123.htm",
      "a/../../outside/secret.txt", "/tmp/t/outside/secret.txt", "..",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    memory_.RemoveAll(At("www"));
    memory_.RemoveAll(At("site"));
    WriteSite({"CIB    ../www", "INF    " + value, "LAN    fr:_fr", "TRT    .htm"});
    const std::map<std::string, std::string> source = Tree("site");
    const std::map<std::string, std::string> target = Tree("www");
    EXPECT_EQ(Run(), kErrInfoOutsideTargetA + value + kErrInfoOutsideTargetB);
    EXPECT_EQ(last_location_, At("site/site.mvf") + kLocationLine + "2");
    // Nothing was made or emptied: no map file, no information file.
    EXPECT_EQ(Tree("site", {}), source);
    EXPECT_EQ(Tree("www"), target);
    EXPECT_TRUE(engine_.state.info_file_name.empty());
    ExpectOutsideUntouched();
  }
}

TEST_F(MemoryAttackTest, InformationFileThatStaysInTheTargetIsWritten) {
  for (const std::string value : {"journal.txt", "logs/../journal.txt", "./logs/j.txt"}) {
    SCOPED_TRACE(value);
    memory_.RemoveAll(At("www"));
    WriteSite({"CIB    ../www", "INF    " + value, "LAN    fr:_fr", "TRT    .htm"});
    memory_.AddDirectory(At("www/logs"));
    ASSERT_EQ(Run(), "");
    const std::string written = Read("www/" + value);
    EXPECT_THAT(written, ::testing::StartsWith(kInfoFileHeader));
    EXPECT_THAT(written, ::testing::HasSubstr("\r\n" + std::string(kMsgDoneA)));
    ExpectOutsideUntouched();
  }
}

TEST_F(MemoryAttackTest, InformationFileThroughALinkEndsTheRun) {
  struct Case {
    const char* value;
    const char* link;
    const char* target;
  };
  const Case cases[] = {
      {"journal.txt", "www/journal.txt", "../outside/secret.txt"},
      // A link that leads nowhere would be made where it points.
      {"journal.txt", "www/journal.txt", "../outside/new.txt"},
      {"logs/journal.txt", "www/logs", "../outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + std::string(" -> ") + c.target);
    memory_.RemoveAll(At("www"));
    WriteSite({"CIB    ../www", std::string("INF    ") + c.value, "LAN    fr:_fr", "TRT    .htm"});
    memory_.AddLink(At(c.link), c.target);
    EXPECT_EQ(Run(), kErrLinkRefused);
    EXPECT_EQ(last_location_, At("site/../" + std::string(c.link)));
    EXPECT_FALSE(Exists("site/map1.inc"));
    ExpectOutsideUntouched();
  }
}

TEST_F(MemoryAttackTest, InformationFileSwappedForALinkDuringTheRun) {
  WriteSite({"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"});
  At("<TRT> " + At("site/index123.htm"), 1, [this] {
    memory_.RemoveAll(At("www/journal.txt"));
    memory_.AddLink(At("www/journal.txt"), "../outside/secret.txt");
  });
  // The message being logged is the first that would go through the link.
  EXPECT_EQ(Run(), kErrLinkRefused);
  EXPECT_EQ(last_location_, At("site/../www/journal.txt"));
  ExpectOutsideUntouched();
}

TEST_F(MemoryAttackTest, MapFilesThatAreLinksAreReplacedAlsoByAFailedRun) {
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failed run" : "whole run");
    memory_.RemoveAll(At("site"));
    WriteSite();
    memory_.AddLink(At("site/map1.inc"), "../outside/secret.txt");
    memory_.AddLink(At("site/map2.inc"), "../outside/new.txt");
    // Pages that are in the map in French.
    Write("site/index123.htm", "$\xA3\xA3L:fr\r\n");
    Write("site/sub/page456.htm", "$\xA3\xA3L:fr\r\n");
    // The template below the root fails in the map pass, after the root's
    // entries were written.
    if (failing) Write("site/sub/page456.htm", "$\xA3\xA3" "D:x\r\n");
    const std::string error = Run();
    EXPECT_EQ(error, failing ? "'x' n'est pas une valeur enti\xE8re correcte" : "");
    const std::string map1 = Read("site/map1.inc");
    EXPECT_THAT(map1, ::testing::HasSubstr("index_fr.htm"));
    EXPECT_EQ(map1.find("sub/page_fr.htm") == std::string::npos, failing);
    EXPECT_FALSE(memory_.Tree(At("site")).at("map1.inc").starts_with("->"));
    EXPECT_FALSE(memory_.Tree(At("site")).at("map2.inc").starts_with("->"));
    EXPECT_EQ(memory_.Status(At("site/map1.inc"))->permissions, 0644u);
    ExpectOutsideUntouched();
  }
}

TEST_F(MemoryAttackTest, SecondRunOnATargetEndsAtOnceNamingTheFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> project;
    std::string where;
  };
  const Case cases[] = {
      // Locked before the information file is made or emptied.
      {"with an information file",
       {"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"},
       At("site/site.mvf") + kLocationLine + "2"},
      {"without", {"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_.RemoveAll(At("site"));
    WriteSite(c.project);
    Write("www/journal.txt", "the first run's journal");
    // The first run, in another program, holds the lock.
    Locked first = memory_.LockFile(At("site/../www/.morvane.lock"), "/elsewhere/first.mvf");
    ASSERT_EQ(first.error, 0);
    const std::map<std::string, std::string> target = Tree("www");
    EXPECT_EQ(Run(), kErrTargetBusyA + At("site/../www") + kErrTargetBusyB +
                         "/elsewhere/first.mvf" + kErrTargetBusyC);
    EXPECT_EQ(last_location_, c.where);
    EXPECT_EQ(Tree("www"), target);
    EXPECT_FALSE(Exists("site/map1.inc"));
    ExpectOutsideUntouched();
  }
}

TEST_F(MemoryAttackTest, RunHoldsTheLockUntilItEndsAndThenRemovesIt) {
  WriteSite();
  RecordingFrontEnd other_ui;
  other_ui.project_path = ui_.project_path;
  Engine other(faulty_, other_ui);
  std::string during;
  std::string refused;
  At("<TRT> " + At("site/index123.htm"), 1, [&] {
    during = Read("www/.morvane.lock");
    try {
      GenerateSite(other);
    } catch (const RunError& error) {
      refused = error.what();
    }
  });
  ASSERT_EQ(Run(), "");
  EXPECT_EQ(during, At("site/site.mvf") + "\n");
  EXPECT_EQ(refused, kErrTargetBusyA + At("site/../www") + kErrTargetBusyB + At("site/site.mvf") +
                         kErrTargetBusyC);
  EXPECT_FALSE(Exists("www/.morvane.lock"));
  // A lock file that is a link is never written through.
  ui_.on_pump = nullptr;
  memory_.AddLink(At("www/.morvane.lock"), "../outside/secret.txt");
  EXPECT_EQ(Run(), kErrLinkRefused);
  EXPECT_EQ(last_location_, At("site/../www/.morvane.lock"));
  ExpectOutsideUntouched();
}

// A source tree with links that lead out of it, as a contribution may hold.
class LeavingLinksTest : public MemoryAttackTest {
 protected:
  void WriteLinkedSite() {
    WriteSite({"CIB    ../www", "LAN    fr:_fr", "TRT    .htm",
               "INC    SECRET=.hidden/menu.inc", "INC    SHARED=" + At("outside/shared.inc")});
    Write("site/index123.htm", "<p>\r\n$$INC:SECRET$$\r\n$$INC:SHARED$$\r\n</p>\r\n");
    Write("outside/shared.inc", "shared\r\n");
    memory_.AddLink(At("site/passwd.txt"), "../outside/secret.txt");
    memory_.AddLink(At("site/shadow000.htm"), At("outside/secret.txt"));
    memory_.AddLink(At("site/ext"), "../outside");
    memory_.AddLink(At("site/.hidden/menu.inc"), "../../outside/secret.txt");
    // Links that stay in the tree are followed as always.
    memory_.AddLink(At("site/inside.css"), "style.css");
    memory_.AddLink(At("site/sub/up"), "..");
    outside_ = Tree("outside");
  }
  const std::vector<LeavingLink> leaving_ = {
      {At("site/ext"), At("outside")},
      {At("site/passwd.txt"), At("outside/secret.txt")},
      {At("site/shadow000.htm"), At("outside/secret.txt")},
      {At("site/.hidden/menu.inc"), At("outside/secret.txt")},
  };
};

TEST_F(LeavingLinksTest, RefusedLinksAreNeitherFollowedCopiedNorRead) {
  WriteLinkedSite();
  engine_.outside_links = OutsideLinks::kRefuse;
  ASSERT_EQ(Run(), "");
  std::vector<std::string> reported;
  for (const LeavingLink& link : leaving_) reported.push_back(link.path + " -> " + link.target);
  // Once each, though each directory is listed three times.
  EXPECT_EQ(ui_.refused_links, reported);
  EXPECT_EQ(engine_.state.leaving_links, leaving_);
  EXPECT_EQ(Tree("www/site"), (std::map<std::string, std::string>{
                                  // An include leaves an empty line.
                                  {"index_fr.htm", "<p>\r\n\r\nshared\r\n\r\n</p>\r\n"},
                                  {"inside.css", "p {}\n"},
                                  {"site.mvf", Read("site/site.mvf")},
                                  {"style.css", "p {}\n"},
                                  {"sub", "<dir>"},
                                  {"sub/page_fr.htm", "new sub\r\n"},
                              }));
  for (const std::string& line : ui_.status_lines) {
    EXPECT_EQ(line.find("passwd"), std::string::npos) << line;
    EXPECT_EQ(line.find("shadow"), std::string::npos) << line;
  }
  // Not counted either: the count is what the build pass meets.
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(7, 5));
  ExpectOutsideUntouched();
}

TEST_F(LeavingLinksTest, WithoutRefusalLinksAreFollowedAndNoted) {
  WriteLinkedSite();
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.refused_links, IsEmpty());
  EXPECT_EQ(engine_.state.leaving_links, leaving_);
  EXPECT_EQ(Read("www/site/passwd.txt"), kSecret);
  EXPECT_EQ(Read("www/site/ext/secret.txt"), kSecret);
  EXPECT_THAT(Read("www/site/index_fr.htm"), ::testing::HasSubstr("secret bytes"));
  EXPECT_TRUE(Exists("www/site/shadow_fr.htm"));
  ExpectOutsideUntouched();
}

// The same attacks on disk, where the system's calls decide.
class DiskAttackTest : public testing::EngineTest {
 protected:
  void WriteSite() {
    WriteProject({"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"});
    tmp_.Write("site/index123.htm", "new index\r\n");
    tmp_.Write("site/style.css", "p {}\n");
    tmp_.Write("site/sub/page456.htm", "new sub\r\n");
    tmp_.Write("site/sub/data.css", "q {}\n");
    tmp_.Write("www/site/sub/page_fr.htm", "old sub fr");
    tmp_.Write("outside/secret.txt", kSecret);
    outside_ = testing::TreeSnapshot(tmp_ / "outside");
  }
  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }

  // Runs `swap` at the event pump that follows the `nth` status line equal
  // to `line`.
  void When(const std::string& line, int nth, std::function<void()> swap) {
    ui_.on_pump = [this, line, nth, swap, seen = std::size_t{0}]() mutable {
      if (ui_.status_lines.size() == seen) return;
      seen = ui_.status_lines.size();
      if (ui_.status_lines.back() == line && --nth == 0) swap();
    };
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(testing::TreeSnapshot(tmp_ / "outside"), outside_);
    EXPECT_EQ(tmp_.Read("outside/secret.txt"), kSecret);
    EXPECT_THAT(testing::TemporaryFiles(tmp_.path()), IsEmpty());
  }

  std::map<std::string, std::string> outside_;
};

TEST_F(DiskAttackTest, InformationFileOutsideOrThroughALinkTouchesNothing) {
  WriteSite();
  tmp_.Write("elsewhere/important.txt", std::string(640, 'i'));
  fs::create_directories(tmp_ / "www");
  fs::create_symlink("../outside/secret.txt", tmp_ / "www/journal.txt");
  struct Case {
    std::string value;
    std::string error;
  };
  const Case cases[] = {
      {"../elsewhere/important.txt",
       kErrInfoOutsideTargetA + std::string("../elsewhere/important.txt") + kErrInfoOutsideTargetB},
      {tmp_.path() + "/elsewhere/important.txt",
       kErrInfoOutsideTargetA + tmp_.path() + "/elsewhere/important.txt" + kErrInfoOutsideTargetB},
      {"journal.txt", kErrLinkRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WriteProject({"CIB    ../www", "INF    " + c.value, "LAN    fr:_fr", "TRT    .htm"});
    EXPECT_EQ(Run(), c.error);
    EXPECT_EQ(tmp_.Read("elsewhere/important.txt"), std::string(640, 'i'));
    EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
    ExpectOutsideUntouched();
  }
  EXPECT_EQ(last_location_, tmp_.path() + "/site/../www/journal.txt");
}

TEST_F(DiskAttackTest, MapFilesThatAreLinksAreReplacedWithTheModeOfANewFile) {
  WriteSite();
  fs::create_symlink("../outside/secret.txt", tmp_ / "site/map1.inc");
  tmp_.Write("outside/linked.txt", "hard link");
  fs::create_hard_link(tmp_ / "outside/linked.txt", tmp_ / "site/map2.inc");
  tmp_.Write("site/index123.htm", "$\xA3\xA3L:fr\r\n");
  outside_ = testing::TreeSnapshot(tmp_ / "outside");
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(Run(), "");
  for (const char* map : {"site/map1.inc", "site/map2.inc"}) {
    SCOPED_TRACE(map);
    EXPECT_FALSE(fs::is_symlink(tmp_ / map));
    EXPECT_EQ(fs::hard_link_count(tmp_ / map), 1u);
    EXPECT_EQ(fs::status(tmp_ / map).permissions(), static_cast<fs::perms>(0666 & ~mask));
  }
  EXPECT_THAT(tmp_.Read("site/map1.inc"), ::testing::HasSubstr("index_fr.htm"));
  EXPECT_EQ(tmp_.Read("outside/linked.txt"), "hard link");
  ExpectOutsideUntouched();
}

TEST_F(DiskAttackTest, SecondProgramOnATargetEndsAtOnceNamingTheFirst) {
  WriteSite();
  WriteProject({"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"});
  tmp_.Write("www/journal.txt", "the first run's journal");
  // This process plays the first run; morvane-cli is the second.
  Locked first =
      fs_.LockFile(tmp_.path() + "/site/../www/.morvane.lock", "/elsewhere/premi\xE8re.mvf");
  ASSERT_EQ(first.error, 0);
  const std::map<std::string, std::string> target = testing::TreeSnapshot(tmp_ / "www");
  const std::string command = "cd '" + tmp_.path() + "' && '" MORVANE_CLI_PATH "' --quiet " +
                              "site/site.mvf 2>'" + tmp_.path() + "/err' </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_THAT(tmp_.Read("err"),
              ::testing::EndsWith("Une autre g\xC3\xA9n\xC3\xA9ration \xC3\xA9" "crit d\xC3\xA9j\xC3\xA0 "
                                  "dans le r\xC3\xA9pertoire de destination \"" +
                                  tmp_.path() + "/site/../www\" : celle du projet "
                                  "\"/elsewhere/premi\xC3\xA8re.mvf\"\n"));
  fs::remove(tmp_ / "err");
  EXPECT_EQ(testing::TreeSnapshot(tmp_ / "www"), target);
  EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
  ExpectOutsideUntouched();
}

TEST_F(DiskAttackTest, LockOfAProgramThatDiedIsFree) {
  WriteSite();
  fs::create_directories(tmp_ / "www");
  const std::string lock = tmp_.path() + "/site/../www/.morvane.lock";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A run that takes the lock and is killed before it lets go.
    PosixPlatform platform;
    Locked held = platform.LockFile(lock, "/elsewhere/crashed.mvf");
    if (held.error == 0) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Its file stays, unlocked.
  EXPECT_EQ(tmp_.Read("www/.morvane.lock"), "/elsewhere/crashed.mvf\n");
  ASSERT_EQ(Run(), "");
  EXPECT_FALSE(fs::exists(tmp_ / "www/.morvane.lock"));
  ExpectOutsideUntouched();
}

TEST_F(DiskAttackTest, MirrorDirectoryThatIsALinkEndsTheRun) {
  WriteSite();
  fs::remove_all(tmp_ / "www/site/sub");
  fs::create_directory_symlink("../../outside", tmp_ / "www/site/sub");
  EXPECT_EQ(Run(), kErrLinkRefused);
  EXPECT_EQ(last_location_, tmp_.path() + "/site/../www/site/sub");
  ExpectOutsideUntouched();
}

TEST_F(DiskAttackTest, DirectorySwappedForALinkDuringTheRunKeepsItsWrites) {
  WriteSite();
  // Once the build pass has opened www/site/sub, the directory is moved
  // away and a link to the outside directory takes its name.
  When("<TRT> " + Src("sub/page456.htm"), 2, [this] {
    fs::rename(tmp_ / "www/site/sub", tmp_ / "www/moved");
    fs::create_directory_symlink("../../outside", tmp_ / "www/site/sub");
  });
  ASSERT_EQ(Run(), "");
  // The page and the copy went to the directory that was opened.
  EXPECT_EQ(tmp_.Read("www/moved/page_fr.htm"), "new sub\r\n");
  EXPECT_EQ(tmp_.Read("www/moved/data.css"), "q {}\n");
  ExpectOutsideUntouched();
  // The next run finds the link and stops.
  ui_.on_pump = nullptr;
  EXPECT_EQ(Run(), kErrLinkRefused);
  ExpectOutsideUntouched();
}

TEST_F(DiskAttackTest, PageAndCopyThatAreLinksAreReplacedNotFollowed) {
  WriteSite();
  fs::create_directories(tmp_ / "www/site");
  fs::create_symlink("../../outside/secret.txt", tmp_ / "www/site/index_fr.htm");
  fs::create_symlink("../../outside/secret.txt", tmp_ / "www/site/style.css");
  // A link whose target has the source's time is no unchanged copy.
  fs::last_write_time(tmp_ / "outside/secret.txt", fs::last_write_time(tmp_ / "site/style.css"));
  outside_ = testing::TreeSnapshot(tmp_ / "outside");
  ASSERT_EQ(Run(), "");
  EXPECT_FALSE(fs::is_symlink(tmp_ / "www/site/index_fr.htm"));
  EXPECT_FALSE(fs::is_symlink(tmp_ / "www/site/style.css"));
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "new index\r\n");
  EXPECT_EQ(tmp_.Read("www/site/style.css"), "p {}\n");
  ExpectOutsideUntouched();
}

}  // namespace
}  // namespace morvane
