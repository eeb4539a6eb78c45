#include "app/console_front_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/messages.h"
#include "core/activity_log.h"
#include "tests/engine_fixture.h"
#include "tests/temp_dir.h"

namespace morvane {
namespace {

using testing::TempDir;

// Text written to a temporary stream.
std::string Contents(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

class ConsoleFrontEndTest : public testing::EngineTest {
 protected:
  ConsoleFrontEndTest() : out_(std::tmpfile()), err_(std::tmpfile()) {
    ConsoleFrontEnd::ClearInterruptionRequest();
  }
  ~ConsoleFrontEndTest() override {
    ConsoleFrontEnd::ClearInterruptionRequest();
    std::fclose(out_);
    std::fclose(err_);
  }
  std::FILE* out_;
  std::FILE* err_;
};

TEST_F(ConsoleFrontEndTest, LinesAreUtf8AndQuietDropsThem) {
  ConsoleFrontEnd ui({"p.mvf", "Morvane 1.0.0", false, false}, out_, err_);
  ui.SetStatusLine("<INF> Et voil\xE0!");
  ui.ShowMessage("\x80 box");
  ui.ReportCopyError("/s/\xE9.txt", "Disque plein");
  ui.SetProgressPosition(600);  // no bar: not a terminal
  EXPECT_EQ(Contents(out_), "<INF> Et voil\xC3\xA0!\n");
  EXPECT_EQ(Contents(err_),
            "\xE2\x82\xAC box\nmorvane-cli: copie impossible de /s/\xC3\xA9.txt : Disque plein\n");

  ConsoleFrontEnd quiet({"p.mvf", "Morvane 1.0.0", true, false}, out_, err_);
  quiet.SetStatusLine("not shown");
  EXPECT_EQ(Contents(out_).find("not shown"), std::string::npos);
  EXPECT_EQ(quiet.AskReplace("/x"), ReplaceAnswer::kYes);
}

TEST_F(ConsoleFrontEndTest, Utf8TextsAreNotConvertedAgainAndWarningsGoToStandardError) {
  ConsoleFrontEnd ui({"p.mvf", "Morvane 1.0.0", false, false}, out_, err_);
  ui.SetTextEncoding(TextEncoding::kUtf8);
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";
  ui.SetStatusLine("<TRT> /" + lodz + "/a.htm");
  ui.Warn({"/" + lodz + "/b.htm", 3, "n'est pas de l'UTF-8 valide"});
  ui.Warn({"/" + lodz + "/site.mvf", 0, "texte"});
  RunError error("Encodage inconnu : \"" + lodz + "\" (utf-8 ou windows-1252)");
  error.SetLocationIfEmpty("/" + lodz + "/site.mvf", 2);
  ui.ReportError(error);
  // The next run's project is Windows-1252 again.
  ui.SetTextEncoding(TextEncoding::kWindows1252);
  ui.Warn({"/s/\xE9t\xE9.htm", 1, "semble \xEAtre en UTF-8"});
  EXPECT_EQ(Contents(out_), "<TRT> /" + lodz + "/a.htm\n");
  EXPECT_EQ(
      Contents(err_),
      "morvane-cli: attention : /" + lodz +
          "/b.htm:3: n'est pas de l'UTF-8 valide\n"
          "morvane-cli: attention : /" +
          lodz +
          "/site.mvf: texte\n"
          "morvane-cli: erreur dans /" +
          lodz +
          "/site.mvf, ligne 2 :\n"
          "Encodage inconnu : \"" +
          lodz +
          "\" (utf-8 ou windows-1252)\n"
          "morvane-cli: attention : /s/\xC3\xA9t\xC3\xA9.htm:1: semble \xC3\xAAtre en UTF-8\n");
}

TEST_F(ConsoleFrontEndTest, BarIsDrawnBelowTheLines) {
  ConsoleFrontEnd ui({"p.mvf", "Morvane 1.0.0", false, true}, out_, err_);
  ui.SetProgressPosition(1100);
  ui.SetProgressPosition(5000);  // shown as full, not drawn again
  ui.ShowMessage("m");
  ui.ClearProgressBar();
  const std::string full = "\r[" + std::string(40, '#') + "] 100 %";
  EXPECT_EQ(Contents(err_), full + "\r\033[Km\n" + full + "\r\033[K");
}

TEST_F(ConsoleFrontEndTest, InterruptionIsPlayedAtTheNextPumpAndTheRunGoesOn) {
  tmp_.Write("www/.keep", "");
  WriteProject({"CIB    " + tmp_.path() + "/www", "INF    journal.txt"});
  tmp_.Write("site/a.txt", "a");
  ConsoleFrontEnd ui({ui_.project_path, "Morvane 1.0.0", true, false}, out_, err_);
  Engine engine(fs_, ui);
  ui.SetInterruptHandler([&engine, &ui] { PlayInterruption(engine, ui); });
  ConsoleFrontEnd::RequestInterruption();
  ASSERT_TRUE(GenerateSite(engine));
  EXPECT_TRUE(ui.end_requested());
  const std::string journal = tmp_.Read("www/journal.txt");
  // Pressed before the run, Ctrl+C is played at the run's first event pump,
  // during the count, before the information file exists; it is played once.
  EXPECT_EQ(journal.find("Interruption"), std::string::npos);
  EXPECT_NE(journal.find("<INF> Et voil\xE0! 4 fichiers"), std::string::npos);
}

// As when the progress window's closing fails: the failure is shown and the
// end is not asked for, so the run goes on.
TEST_F(ConsoleFrontEndTest, InterruptionThatCannotBeLoggedIsShownAndAsksNoEnd) {
  ConsoleFrontEnd ui({"p.mvf", "Morvane 1.0.0", true, false}, out_, err_);
  Engine engine(fs_, ui);
  engine.state.target_root = tmp_.path() + "/gone";
  engine.state.info_file_name = "journal.txt";
  PlayInterruption(engine, ui);
  EXPECT_FALSE(ui.end_requested());
  EXPECT_EQ(Contents(err_), "morvane-cli: erreur dans " + tmp_.path() + "/gone/journal.txt :\n" +
                                kErrBadFileName + ".\n");
}

// The POSIX platform, except that reading a file throws what `thrown` throws.
// The first opening, the look at the project file's encoding before anything
// is logged, reads as usual, so that the failure comes in the middle of the
// run.
class ThrowingPlatform : public PosixPlatform {
 public:
  explicit ThrowingPlatform(std::function<void()> thrown) : thrown_(std::move(thrown)) {}
  Opened<InputFile> OpenInput(const std::string& path) override {
    if (openings_++ == 0) return PosixPlatform::OpenInput(path);
    thrown_();
    return {};
  }

 private:
  std::function<void()> thrown_;
  int openings_ = 0;
};

// Out of memory or a fault of the program ends the run as a failed one, with
// its cause on standard error, instead of aborting the program.
TEST_F(ConsoleFrontEndTest, AnyExceptionEndsTheRunAsAFailure) {
  struct Case {
    const char* name;
    std::function<void()> thrown;
    std::string want;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); },
       "morvane-cli: m\xC3\xA9moire insuffisante :\nstd::bad_alloc.\n"},
      {"a standard exception", [] { throw std::length_error("vector::_M_realloc_insert"); },
       "morvane-cli: erreur interne :\nvector::_M_realloc_insert.\n"},
      {"anything else", [] { throw 42; }, "morvane-cli: erreur interne :\nexception inconnue.\n"},
  };
  WriteProject({"CIB    " + tmp_.path() + "/www"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleFrontEnd ui({ui_.project_path, "Morvane 1.0.0", false, false}, out, err);
    ThrowingPlatform platform(c.thrown);
    Engine engine(platform, ui);
    EXPECT_EQ(RunFromConsole(engine, ui), kExitFailed);
    EXPECT_EQ(Contents(err), c.want);
    // The log lines written before the failure are kept.
    EXPECT_NE(Contents(out), "");
    EXPECT_FALSE(engine.running);
    std::fclose(out);
    std::fclose(err);
  }
}

TEST_F(ConsoleFrontEndTest, ExitStatusOfARunThatEnds) {
  tmp_.Write("www/.keep", "");
  WriteProject({"CIB    " + tmp_.path() + "/www"});
  ConsoleFrontEnd ui({ui_.project_path, "Morvane 1.0.0", true, false}, out_, err_);
  Engine engine(fs_, ui);
  EXPECT_EQ(RunFromConsole(engine, ui), kExitDone);
  ui.SetInterruptHandler([&engine, &ui] { PlayInterruption(engine, ui); });
  ConsoleFrontEnd::RequestInterruption();
  EXPECT_EQ(RunFromConsole(engine, ui), kExitInterrupted);
  EXPECT_EQ(Contents(err_), "");
}

}  // namespace
}  // namespace morvane
