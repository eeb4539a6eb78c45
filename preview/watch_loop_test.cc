/*
 * Tests the watch loop's text lines and served site, then runs the whole loop on its own thread
 * against a temporary one-language project. The fixture counts runs under a mutex and wakes
 * waiters after each one, so a test can save a source and wait for the next run. Stop ends the
 * loop through WakeWatch and returns its status, after which Read gives what the loop wrote to
 * `out_` and `err_`.
 */
#include "preview/watch_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/posix_platform.h"
#include "run/generation_run.h"
#include "tests/recording_front_end.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Only the clock fields are set, which is all that the "[%H:%M:%S]" format of the lines reads.
std::tm At(int hour, int minute, int second) {
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(WatchLines, SummaryAndChanges) {
  // The fields go in the order the summary prints them: pages written, pages unchanged, files
  // copied.
  const RunCounts counts{3, 12, 1};
  EXPECT_EQ(SummaryLine(At(9, 5, 7), milliseconds(412), counts, std::nullopt),
            "[09:05:07] Génération terminée en 412 ms ; pages écrites : 3, inchangées : 12 ; "
            "fichiers copiés : 1.");
  EXPECT_EQ(SummaryLine(At(23, 59, 59), milliseconds(0), RunCounts(), "Fichier introuvable."),
            "[23:59:59] Génération arrêtée par une erreur en 0 ms ; pages écrites : 0, "
            "inchangées : 0 ; fichiers copiés : 0 ; erreur : Fichier introuvable.");
  struct Case {
    std::vector<std::string> changed;
    std::string line;
  };
  // The cases cover the singular, the plural and the cap of three names: with five paths, 5 - 3 =
  // 2 gives "et 2 autres".
  const Case cases[] = {
      {{"/s/a.htm"}, "[10:00:00] Modifié : /s/a.htm"},
      {{"/s/a", "/s/b"}, "[10:00:00] Modifiés : /s/a, /s/b"},
      {{"/a", "/b", "/c"}, "[10:00:00] Modifiés : /a, /b, /c"},
      {{"/a", "/b", "/c", "/d"}, "[10:00:00] Modifiés : /a, /b, /c et 1 autre"},
      {{"/a", "/b", "/c", "/d", "/e"}, "[10:00:00] Modifiés : /a, /b, /c et 2 autres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ChangeLine(At(10, 0, 0), c.changed), c.line);
  }
}

TEST(ServedSiteOf, TheMirrorAndTheFirstLanguagesIndexPages) {
  RunState state;
  state.source_root = "/w/Actualit\xE9s";  // the engine's Windows-1252
  state.target_root = "/w/www";
  Language french;
  french.suffix = "_fr";
  Language english;
  english.suffix = "_en";
  state.languages.push_back(std::move(french));
  state.languages.push_back(std::move(english));
  const ServedSite site = ServedSiteOf(state);
  EXPECT_EQ(site.root, "/w/www/Actualit\xC3\xA9s");
  // Only the first language's suffix is used, so "_en" never appears.
  EXPECT_THAT(site.index_names,
              ElementsAre("index_fr.htm", "index_fr.html", "index_fr.shtml", "index_fr.xhtml"));
  state.languages.clear();
  EXPECT_TRUE(ServedSiteOf(state).index_names.empty());
}

// A watcher that can never watch, as when the inotify watch limit is reached.
class RefusingWatcher : public Watcher {
 public:
  // Watch always fails while the tree exists, so FallbackWatcher replaces this watcher with a
  // polling one.
  std::string Watch(const WatchSet&) override { return "limite atteinte"; }
  WaitResult Wait(milliseconds, std::optional<milliseconds>) override { return {true, {}}; }
};

class WatchLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target www lies beside site, not inside it, so the pages land under www/site and no
    // run's output is in the watched tree.
    tmp_.Write("site/site.mvf", "CIB    " + tmp_ / "www" + "\r\nLAN    fr:_fr\r\nTRT    .htm\r\n");
    tmp_.Write("site/index_xx.htm", "<p>1</p>\r\n");
    fs::create_directories(tmp_ / "www");
    ui_.project_path = tmp_ / "site/site.mvf";
    // after_run_ sees the number of the run before runs_ counts it, so whatever it does happens
    // before WaitForRuns for that run returns.
    hooks_.run = [this] {
      GenerateSite(engine_);
      if (after_run_) after_run_(runs_ + 1);
      std::lock_guard<std::mutex> lock(mutex_);
      ++runs_;
      ran_.notify_all();
    };
    hooks_.report_error = [](const RunError& error) { ADD_FAILURE() << error.what(); };
    // Never interrupted, so only the wake pipe written by Stop ends the loop.
    hooks_.interrupted = [] { return false; };
    // tmpfile streams can be rewound and read back after the loop has written to them.
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    // After a failed ASSERT the loop still runs; it is joined before the streams it writes to are
    // closed.
    if (loop_.joinable()) Stop();
    std::fclose(out_);
    std::fclose(err_);
  }

  void Start(const WatchOptions& options) {
    loop_ = std::thread(
        [this, options] { status_ = WatchAndRun(engine_, options, hooks_, out_, err_); });
  }
  bool WaitForRuns(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The 30 s bound makes a missing run fail the test instead of hanging it.
    return ran_.wait_for(lock, std::chrono::seconds(30), [&] { return runs_ >= count; });
  }
  int Stop() {
    WakeWatch();
    loop_.join();
    return status_;
  }
  // The stream is flushed first so that nothing the loop buffered is lost from the text.
  static std::string Read(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  testing::TempDir tmp_;
  testing::RecordingFrontEnd ui_;
  PosixPlatform posix_;
  Engine engine_{posix_, ui_};
  WatchHooks hooks_;
  std::function<void(int run)> after_run_;  // on the loop's thread, after each run
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::thread loop_;
  int status_ = -1;
  std::mutex mutex_;
  std::condition_variable ran_;
  int runs_ = 0;
};

// Watch is called again after every run, yet the fallback line must appear once, because
// `polling_` stops a second fallback.
TEST_F(WatchLoopTest, WithoutInotifyTheSourcesAreScannedWhichIsSaidOnce) {
  WatchOptions options;
  options.settle = milliseconds(20);
  options.poll_interval = milliseconds(20);
  options.make_watcher = [](int, std::string*) { return std::make_unique<RefusingWatcher>(); };
  Start(options);
  ASSERT_TRUE(WaitForRuns(1));
  for (int run = 2; run <= 3; ++run) {
    // Each save changes the content's length, so the last page shows the third run's "xxx".
    tmp_.Write("site/index_xx.htm", "<p>" + std::string(run, 'x') + "</p>\r\n");
    ASSERT_TRUE(WaitForRuns(run));
  }
  EXPECT_EQ(Stop(), kWatchInterrupted);
  EXPECT_EQ(Read(err_),
            "morvane-cli: surveillance par inotify impossible (limite atteinte) : les sources "
            "sont relues toutes les 20 ms\n");
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "<p>xxx</p>\r\n");
}

TEST_F(WatchLoopTest, AnIncludeSavedBeforeItIsWatchedStillStartsARun) {
  tmp_.Write("site/site.mvf",
             "CIB    " + tmp_ / "www" +
                 "\r\nLAN    fr:_fr\r\nTRT    .htm\r\nINC    MENU=../common/menu.inc\r\n");
  tmp_.Write("site/index_xx.htm", "$$INC:MENU$$\r\n<p>1</p>\r\n");
  tmp_.Write("common/menu.inc", "<ul>1</ul>\r\n");
  // The first run makes the include known; it is saved again before the
  // watch can see it.
  after_run_ = [this](int run) {
    // The include is saved during the first run, after the run read it but before the loop watches
    // it; only ChangedSinceRead can report it, with a zero timeout on the wait.
    if (run == 1) tmp_.Write("common/menu.inc", "<ul>2</ul>\r\n");
  };
  Start(WatchOptions());
  ASSERT_TRUE(WaitForRuns(2));
  EXPECT_EQ(Stop(), kWatchInterrupted);
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "<ul>2</ul>\r\n\r\n<p>1</p>\r\n");
  EXPECT_THAT(Read(out_), ::testing::HasSubstr("] Modifié : " + tmp_ / "common/menu.inc\n"));
}

TEST_F(WatchLoopTest, ARunEndedByAnotherExceptionFailsAndTheWatchGoesOn) {
  // runs_ is raised inside run(), so the first call sees 1 and throws after its pages are written;
  // the second call sees 2 and does not throw.
  hooks_.run = [this, run = hooks_.run] {
    run();
    if (runs_ == 1) throw std::bad_alloc();
  };
  // The returned text becomes the error part of the summary line, and the watch goes on to the
  // next change.
  hooks_.report_unexpected = [](std::exception_ptr error) {
    EXPECT_THROW(std::rethrow_exception(error), std::bad_alloc);
    return std::string("m\u00E9moire insuffisante.");
  };
  WatchOptions options;
  options.settle = milliseconds(20);
  Start(options);
  ASSERT_TRUE(WaitForRuns(1));
  tmp_.Write("site/index_xx.htm", "<p>2</p>\r\n");
  ASSERT_TRUE(WaitForRuns(2));
  EXPECT_EQ(Stop(), kWatchInterrupted);
  const std::string out = Read(out_);
  EXPECT_THAT(out, ::testing::ContainsRegex(
                       "Génération arrêtée par une erreur en [0-9]+ ms ; pages écrites : 1, "
                       "inchangées : 0 ; fichiers copiés : 3 ; erreur : mémoire insuffisante.\n"));
  EXPECT_THAT(out, ::testing::HasSubstr("Modifié : " + tmp_ / "site/index_xx.htm\n"));
  EXPECT_EQ(tmp_.Read("www/site/index_fr.htm"), "<p>2</p>\r\n");
}

}  // namespace
}  // namespace morvane
