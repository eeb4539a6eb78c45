/*
 * Turns the engine's calls into console output: texts are converted from the run's encoding to
 * UTF-8, log lines go to `out_`, and messages, errors and warnings go to `err_`. A 40-cell bar on
 * `err_` is erased before each written line and drawn again after it. Ctrl+C only sets a
 * process-wide flag from the signal handler. The flag is played later, at the next PumpEvents or
 * after the run through HandlePendingInterruption, by calling the installed handler at most once
 * per front end object. RunFromConsole wraps GenerateSite and turns however the run ended into an
 * exit status.
 */
#include "app/console_front_end.h"

#include <csignal>
#include <new>
#include <utility>

#include "base/encoding.h"
#include "core/activity_log.h"
#include "run/generation_run.h"

namespace morvane {
namespace {

// Shared by every ConsoleFrontEnd in the process; `volatile std::sig_atomic_t` is the type a
// signal handler may set, so OnInterrupt can write it directly.
volatile std::sig_atomic_t g_interruption_requested = 0;

// Width of the bar in cells; 1100 below is the top progress position the engine reports.
constexpr int kBarCells = 40;

}  // namespace

// Rethrows to sort the exception by type. std::bad_alloc must be caught before std::exception,
// from which it derives, or memory exhaustion would read as an internal error.
std::pair<std::string, std::string> UnexpectedErrorLines(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc& e) {
    return {"morvane-cli: m\u00E9moire insuffisante :", WithFullStop(e.what())};
  } catch (const std::exception& e) {
    return {"morvane-cli: erreur interne :", WithFullStop(e.what())};
  } catch (...) {
    return {"morvane-cli: erreur interne :", "exception inconnue."};
  }
}

ConsoleFrontEnd::ConsoleFrontEnd(Options options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err) {}

void ConsoleFrontEnd::RequestInterruption() { g_interruption_requested = 1; }

bool ConsoleFrontEnd::InterruptionRequested() { return g_interruption_requested != 0; }

void ConsoleFrontEnd::ClearInterruptionRequest() { g_interruption_requested = 0; }

void ConsoleFrontEnd::HandlePendingInterruption() {
  // `interruption_handled_` is never reset, so a front end calls its handler at most once however
  // many pumps follow the request.
  if (!InterruptionRequested() || interruption_handled_) return;
  interruption_handled_ = true;
  if (on_interrupt_) on_interrupt_();
}

void ConsoleFrontEnd::PumpEvents() { HandlePendingInterruption(); }

void ConsoleFrontEnd::SetProgressPosition(int position) {
  // Clamps into 0..1100, so 5000 is drawn as a full bar and -3 as an empty one.
  position_ = position < 0 ? 0 : (position > 1100 ? 1100 : position);
  if (options_.progress_bar && !options_.quiet) DrawBar();
}

void ConsoleFrontEnd::DrawBar() {
  // Cells are `position_ * 40 / 1100`: 600 gives 21 and 610 also gives 21. The redraw is skipped
  // whenever the cell count is unchanged, so the percentage shown (54 for 600) only moves with the
  // cells.
  const int filled = position_ * kBarCells / 1100;
  if (filled == drawn_width_) return;
  drawn_width_ = filled;
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarCells - filled), ' ');
  bar += "] " + std::to_string(position_ * 100 / 1100) + " %";
  std::fputs(bar.c_str(), err_);
  std::fflush(err_);
}

void ConsoleFrontEnd::ClearProgressBar() {
  if (drawn_width_ < 0) return;
  // Carriage return then the ANSI erase-to-end-of-line sequence; `drawn_width_ = -1` then tells
  // DrawBar and WriteLine that no bar is on screen.
  std::fputs("\r\033[K", err_);
  std::fflush(err_);
  drawn_width_ = -1;
}

void ConsoleFrontEnd::ReportError(const RunError& error) {
  // The log lines written so far come first.
  std::fflush(out_);
  if (!error.location().empty()) {
    WriteLine(err_, "morvane-cli: erreur dans " + Shown(error.location()) + " :");
  }
  WriteLine(err_, Shown(WithFullStop(error.what())));
}

void ConsoleFrontEnd::ReportUnexpectedError(std::exception_ptr error) {
  std::fflush(out_);
  const auto [what, text] = UnexpectedErrorLines(error);
  WriteLine(err_, what);
  WriteLine(err_, text);
}

void ConsoleFrontEnd::WriteLine(std::FILE* stream, const std::string& utf8) {
  // The bar is drawn again only if one was on screen. The text stream is flushed before redrawing
  // so that the line lands above the bar.
  const bool redraw = drawn_width_ >= 0;
  ClearProgressBar();
  std::fputs(utf8.c_str(), stream);
  std::fputc('\n', stream);
  if (redraw) {
    std::fflush(stream);
    DrawBar();
  }
}

void ConsoleFrontEnd::SetStatusLine(const std::string& text) {
  if (!options_.quiet) WriteLine(out_, Shown(text));
}

void ConsoleFrontEnd::ShowMessage(const std::string& text) { WriteLine(err_, Shown(text)); }

void ConsoleFrontEnd::ReportCopyError(const std::string& source, const std::string& reason) {
  WriteLine(err_, "morvane-cli: copie impossible de " + Shown(source) + " : " + Shown(reason));
}

void ConsoleFrontEnd::Warn(const Warning& warning) {
  std::string place = Shown(warning.file);
  if (warning.line > 0) place += ":" + std::to_string(warning.line);
  WriteLine(err_, "morvane-cli: attention : " + place + ": " + Shown(warning.text));
}

void ConsoleFrontEnd::ReportRefusedLink(const std::string& link, const std::string& target) {
  WriteLine(err_, "morvane-cli: attention : lien qui sort de l'arbre source, ignor\u00E9 : " +
                      Shown(link) + " -> " + Shown(target));
}

void PlayInterruption(Engine& engine, ConsoleFrontEnd& ui) {
  try {
    LogInterruption(engine);
  } catch (const RunError& error) {
    ui.ReportError(error);
  }
}

int RunFromConsole(Engine& engine, ConsoleFrontEnd& ui) {
  int status = kExitDone;
  try {
    // The return value of GenerateSite is not looked at: only an exception or `end_requested()`
    // changes the status below.
    GenerateSite(engine);
    // Ctrl+C pressed when no event pump came after it still logs the
    // interruption, as closing the progress window after a run does.
    ui.HandlePendingInterruption();
  } catch (const RunError& error) {
    ui.ClearProgressBar();
    ui.ReportError(error);
    status = kExitFailed;
  } catch (...) {
    // Out of memory, or a fault of the program: the run ends as a failed
    // one, with what is known of the cause, instead of an abort.
    ui.ClearProgressBar();
    ui.ReportUnexpectedError(std::current_exception());
    status = kExitFailed;
  }
  ui.ClearProgressBar();
  // Ctrl+C turns only a run that ended well into 130; a failed run stays at kExitFailed.
  if (status == kExitDone && ui.end_requested()) status = kExitInterrupted;
  return status;
}

void ReportUnexpectedError(std::exception_ptr error, std::FILE* err) {
  const auto [what, text] = UnexpectedErrorLines(error);
  // The same two lines as the member version, written with no progress bar to clear and no flush
  // of standard output.
  std::fprintf(err, "%s\n%s\n", what.c_str(), text.c_str());
}

}  // namespace morvane
