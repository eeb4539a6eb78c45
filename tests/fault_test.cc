// Faults of the system under a run, on real files: each test states the
// exact outcome (the error or the log line), what is left on disk, and that
// the source tree holds nothing new but map1.inc and map2.inc.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/messages.h"
#include "run/generation_run.h"
#include "tests/engine_fixture.h"
#include "tests/faulty_platform.h"
#include "tests/site_checks.h"

namespace morvane {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::EngineTest;
using testing::FaultyPlatform;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::TemporaryFiles;
using testing::TreeSnapshot;
namespace fs = std::filesystem;

// A site with a template at the root and one below, a stylesheet, an
// information file in the target, and the pages of an earlier run.
class FaultTest : public EngineTest {
 protected:
  void WriteSite(const std::vector<std::string>& project) {
    std::string text;
    for (const std::string& line : project) text += line + "\r\n";
    ui_.project_path = tmp_.Write("site/site.mvf", text);
    tmp_.Write("site/index123.htm", "new index\r\n");
    tmp_.Write("site/style.css", "p {}\n");
    tmp_.Write("site/sub/page456.htm", "new sub\r\n");
    tmp_.Write("www/site/index_fr.htm", "old index fr");
    tmp_.Write("www/site/sub/page_fr.htm", "old sub fr");
    source_ = TreeSnapshot(tmp_ / "site");
  }
  void WriteSite() {
    WriteSite({"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"});
  }

  std::string Src(const std::string& name) { return tmp_.path() + "/site/" + name; }

  // Dates `relative` back a year, so that the copy of a newer file replaces it.
  void MakeOld(const std::string& relative) {
    const fs::path path = tmp_ / relative;
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(24 * 365));
  }

  // Removes `relative` at the event pump that follows the `nth` status line
  // equal to `line`.
  void RemoveAfter(const std::string& line, int nth, const std::string& relative) {
    ui_.on_pump = [this, line, nth, relative, seen = std::size_t{0}]() mutable {
      if (ui_.status_lines.size() == seen) return;
      seen = ui_.status_lines.size();
      if (ui_.status_lines.back() == line && --nth == 0) fs::remove(tmp_ / relative);
    };
  }

  // The source tree holds what WriteSite wrote, and the maps.
  void ExpectSourcesUntouched() {
    EXPECT_EQ(TreeSnapshot(tmp_ / "site"), source_);
    EXPECT_THAT(TemporaryFiles(tmp_.path()), IsEmpty());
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
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/style.css"));
  // Counted, never met: the two maps make up for it.
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(5, 4));
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, FileToCopyVanishesAfterTheBuildPassListedIt) {
  WriteSite();
  // The root was listed just before its first template, in the build pass.
  RemoveAfter("<TRT> " + Src("index123.htm"), 2, "site/style.css");
  source_.erase("style.css");
  ASSERT_EQ(Run(), "");
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("style.css") + ": " + kErrFileNotFound));
  EXPECT_THAT(tmp_.Read("www/journal.txt"), HasSubstr("\r\n<CPY> " + Src("style.css") + "\r\n"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/site/style.css"));
  EXPECT_EQ(ui_.status_lines.back(), FinalMessage(6, 4));
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, TemplateVanishesAfterTheBuildPassListedIt) {
  WriteSite();
  RemoveAfter("<TRT> " + Src("sub/page456.htm"), 2, "site/sub/page456.htm");
  source_.erase("sub/page456.htm");
  // Its date cannot be read any more, which ends the run.
  EXPECT_EQ(Run(), kErrBadDate);
  EXPECT_EQ(last_location_, Src("sub/page456.htm"));
  EXPECT_EQ(tmp_.Read("www/site/sub/page_fr.htm"), "old sub fr");
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "new index\r\n");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, InformationFileRemovedDuringARun) {
  WriteSite();
  RemoveAfter("<TRT> " + Src("index123.htm"), 2, "www/journal.txt");
  // The message being logged is the first that cannot reach the file.
  EXPECT_EQ(Run(), kErrFileNotFound);
  EXPECT_EQ(last_location_, tmp_.path() + "/site/../www/journal.txt");
  EXPECT_EQ(ui_.status_lines.back(), "<TRT> " + Src("index123.htm"));
  EXPECT_FALSE(fs::exists(tmp_ / "www/journal.txt"));
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "old index fr");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, TargetPathThatIsAFile) {
  struct Case {
    const char* name;
    std::vector<std::string> project;
    std::string where;  // below the temporary directory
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
    fs::remove_all(tmp_ / "www");
    WriteSite(c.project);
    fs::remove_all(tmp_ / "www");
    fs::remove(tmp_ / "site/map1.inc");
    tmp_.Write("www", "precious");
    EXPECT_EQ(Run(), kErrBadFileName);
    EXPECT_EQ(last_location_, tmp_.path() + "/" + c.where);
    EXPECT_EQ(tmp_.Read("www"), "precious");
    EXPECT_EQ(fs::exists(tmp_ / "site/map1.inc"), c.maps_written);
    ExpectSourcesUntouched();
  }
}

TEST_F(FaultTest, InformationFileOnAFullDevice) {
  // /dev/full takes the file's creation and fails every write.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  WriteSite();
  fs::create_symlink("/dev/full", tmp_ / "www/journal.txt");
  EXPECT_EQ(Run(), kErrDiskFull);
  EXPECT_EQ(last_location_, Src("site.mvf") + ", ligne 2");
  EXPECT_FALSE(fs::exists(tmp_ / "site/map1.inc"));
  ExpectSourcesUntouched();
}

// Files may grow to 64 KiB only, as long as it lives: a longer write fails
// half-way with EFBIG, after part of it reached the disk.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    // The write then fails instead of the process being stopped.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_;
  void (*saved_handler_)(int);
};

TEST_F(FaultTest, CopyInterruptedHalfWayLeavesTheOldFileWhole) {
  WriteSite();
  tmp_.Write("site/big.dat", std::string(1 << 20, 'b'));
  tmp_.Write("www/site/big.dat", "old big");
  MakeOld("www/site/big.dat");
  source_ = TreeSnapshot(tmp_ / "site");
  {
    FileSizeLimit limit;
    ASSERT_EQ(Run(), "");
  }
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("big.dat") + ": Erreur E/S 27"));
  EXPECT_EQ(tmp_.Read("www/site/big.dat"), "old big");
  EXPECT_EQ(tmp_.Read("www/site/style.css"), "p {}\n");
  ExpectSourcesUntouched();
}

TEST_F(FaultTest, PageInterruptedHalfWayLeavesTheOldPagesWhole) {
  WriteSite({"CIB    ../www", "LAN    fr:_fr", "LAN    en:_en", "TRT    .htm"});
  std::string big;
  for (int i = 0; i < 4096; ++i) big += std::string(62, 'x') + "\r\n";
  tmp_.Write("site/index123.htm", big);
  tmp_.Write("www/site/index_en.htm", "old index en");
  source_ = TreeSnapshot(tmp_ / "site");
  {
    FileSizeLimit limit;
    EXPECT_EQ(Run(), "Erreur E/S 27");
  }
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "old index fr");
  EXPECT_EQ(tmp_.Read("www/site/index_en.htm"), "old index en");
  ExpectSourcesUntouched();
}

// A full disk: a 256 KiB tmpfs mounted as the target, in a mount namespace of
// this process only, when the system allows it (root, or CAP_SYS_ADMIN);
// otherwise FaultyPlatform, which fails every write below the target.
class FullDiskTest : public FaultTest {
 protected:
  ~FullDiskTest() override {
    if (mounted_) umount2((tmp_ / "full").c_str(), MNT_DETACH);
  }

  bool MountSmallFileSystem() {
    fs::create_directory(tmp_ / "full");
    if (unshare(CLONE_NEWNS) != 0) return false;
    // Keep the mount from reaching the rest of the system.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    mounted_ = mount("tmpfs", (tmp_ / "full").c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                     "size=256k,mode=0755") == 0;
    return mounted_;
  }

  // Fills the file system until no byte is left.
  void Fill() {
    std::ofstream filler(tmp_ / "full/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }

  std::uint64_t FreeBlocks() {
    struct statvfs info;
    statvfs((tmp_ / "full").c_str(), &info);
    return info.f_bfree;
  }

  bool mounted_ = false;
};

TEST_F(FullDiskTest, CopiesAndPagesFailAndTheOldFilesStayWhole) {
  WriteSite({"CIB    ../full", "LAN    fr:_fr", "TRT    .htm"});
  tmp_.Write("site/big.dat", std::string(64 * 1024, 'b'));
  source_ = TreeSnapshot(tmp_ / "site");
  const bool real = MountSmallFileSystem();
  RecordProperty("full_disk", real ? "tmpfs" : "FaultyPlatform");
  tmp_.Write("full/site/big.dat", "old big");
  MakeOld("full/site/big.dat");
  tmp_.Write("full/site/index_fr.htm", "old index fr");
  std::string error;
  std::string location;
  if (real) {
    Fill();
    const std::uint64_t free_before = FreeBlocks();
    error = Run();
    location = last_location_;
    EXPECT_EQ(FreeBlocks(), free_before);
  } else {
    FaultyPlatform faulty;
    faulty.FailWritesBelow(tmp_ / "full", kErrDiskFull);
    Engine engine(faulty, ui_);
    try {
      GenerateSite(engine);
    } catch (const RunError& e) {
      error = e.what();
      location = e.location();
    }
  }
  // The copy fails and the run goes on; the page then ends it.
  EXPECT_THAT(ui_.copy_errors, ElementsAre(Src("big.dat") + ": " + kErrDiskFull));
  EXPECT_EQ(error, kErrDiskFull);
  EXPECT_EQ(location, tmp_.path() + "/site/../full/site/index_fr.htm");
  EXPECT_EQ(tmp_.Read("full/site/big.dat"), "old big");
  EXPECT_EQ(tmp_.Read("full/site/index_fr.htm"), "old index fr");
  ExpectSourcesUntouched();
}

// The console program as another user, for the permission checks that root
// passes. Running as root, it drops to nobody with setpriv; the source and
// target trees are then given to nobody, so only what the test takes away is
// refused.
class PermissionTest : public FaultTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) return;
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "running as root without setpriv, which could drop the privileges "
                      "that pass every permission check";
    }
    prefix_ = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    chmod(tmp_.path().c_str(), 0755);
    if (std::system((prefix_ + "test -x '" + tmp_.path() + "'").c_str()) != 0) {
      GTEST_SKIP() << "the user nobody cannot reach " << tmp_.path()
                   << " (a directory above it is closed to others)";
    }
  }

  // Lets the other user reach the temporary directory and own what is in it.
  void GiveTreeAway() {
    chmod(tmp_.path().c_str(), 0755);
    if (prefix_.empty()) return;
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
      lchown(entry.path().c_str(), 65534, 65534);
    }
  }

  // Takes write access to `relative` away from the other user.
  void ReadOnly(const std::string& relative) { chmod((tmp_ / relative).c_str(), 0555); }

  struct Result {
    int status = -1;
    std::string err;
  };
  Result Cli() {
    const std::string command = "cd '" + tmp_.path() +
                                "' && env SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C " + prefix_ +
                                "'" MORVANE_CLI_PATH "' --quiet site/site.mvf 2>'" + tmp_.path() +
                                "/err.txt' </dev/null >/dev/null";
    const int raw = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.err = tmp_.Read("err.txt");
    fs::remove(tmp_ / "err.txt");
    return result;
  }

  std::string prefix_;
};

TEST_F(PermissionTest, TargetDirectoryThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> project;
    const char* read_only;  // below the temporary directory
    std::string where;      // the place the error names, below the temporary directory
    std::string error;      // UTF-8, as shown
  };
  const Case cases[] = {
      {"the information file cannot be made",
       {"CIB    ../www", "INF    journal.txt", "LAN    fr:_fr", "TRT    .htm"},
       "www",
       "site/site.mvf, ligne 2",
       "Acc\xC3\xA8s au fichier refus\xC3\xA9."},
      // The mirror cannot be made, so the page's directory is missing.
      {"the mirror cannot be made",
       {"CIB    ../www2", "LAN    fr:_fr", "TRT    .htm"},
       "www2",
       "site/../www2/site/index_fr.htm",
       "Nom de fichier incorrect."},
      {"the mirror cannot be written",
       {"CIB    ../www", "LAN    fr:_fr", "TRT    .htm"},
       "www/site",
       "site/../www/site/index_fr.htm",
       "Acc\xC3\xA8s au fichier refus\xC3\xA9."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp_ / "www2");
    WriteSite(c.project);
    fs::create_directory(tmp_ / "www2");
    GiveTreeAway();
    ReadOnly(c.read_only);
    const Result result = Cli();
    chmod((tmp_ / c.read_only).c_str(), 0755);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err, EndsWith("morvane-cli: erreur dans " + tmp_.path() + "/" + c.where +
                                     " :\n" + c.error + "\n"));
    EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "old index fr");
    EXPECT_EQ(tmp_.Read("www/site/sub/page_fr.htm"), "old sub fr");
    EXPECT_TRUE(fs::is_empty(tmp_ / "www2"));
    ExpectSourcesUntouched();
  }
}

TEST_F(PermissionTest, TemplateThatCannotBeRead) {
  WriteSite();
  GiveTreeAway();
  chmod((tmp_ / "site/index123.htm").c_str(), 0);
  const Result result = Cli();
  chmod((tmp_ / "site/index123.htm").c_str(), 0644);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.err, EndsWith("morvane-cli: erreur dans " + Src("index123.htm") +
                                   " :\nAcc\xC3\xA8s au fichier refus\xC3\xA9.\n"));
  // It ends the map pass: no page is made or replaced.
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "old index fr");
  EXPECT_EQ(tmp_.Read("www/site/sub/page_fr.htm"), "old sub fr");
  EXPECT_EQ(tmp_.Read("www/journal.txt").find("<TRT> " + Src("sub/")), std::string::npos);
  ExpectSourcesUntouched();
}

}  // namespace
}  // namespace morvane
