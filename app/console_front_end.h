#ifndef MORVANE_APP_CONSOLE_FRONT_END_H_
#define MORVANE_APP_CONSOLE_FRONT_END_H_

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/encoding.h"
#include "base/errors.h"
#include "core/engine.h"
#include "core/front_end.h"

namespace morvane {

// Exit statuses of the console program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// The front end of the console program: log lines on standard output,
// message boxes, copy failures, warnings and refused links on standard
// error, a progress bar on standard error when it is a terminal; every text
// in UTF-8. Copies replace existing files without asking. An interruption
// (Ctrl+C) is played at the next event pump.
class ConsoleFrontEnd : public FrontEnd {
 public:
  struct Options {
    std::string project_path;
    std::string credit_line;
    bool quiet = false;
    bool progress_bar = false;  // draw the bar on `err`
  };
  ConsoleFrontEnd(Options options, std::FILE* out, std::FILE* err);

  // Called at the next event pump after an interruption was asked for.
  void SetInterruptHandler(std::function<void()> handler) { on_interrupt_ = std::move(handler); }
  // Asks for the interruption; safe to call from a signal handler.
  static void RequestInterruption();
  // True once an interruption was asked for.
  static bool InterruptionRequested();
  // Forgets an interruption asked for (a new program run, in tests).
  static void ClearInterruptionRequest();
  // Plays an interruption asked for but not yet handled (after a run).
  void HandlePendingInterruption();

  bool end_requested() const { return end_requested_; }
  // Removes the progress bar from the terminal.
  void ClearProgressBar();
  // Shows a failure on standard error as the error box would: where it
  // happened on one line, when known, then its text with the full stop.
  void ReportError(const RunError& error);
  // Shows an exception that is not a run error in the same two lines: what
  // happened (out of memory, or a fault of the program), then the
  // exception's own text with the full stop.
  void ReportUnexpectedError(std::exception_ptr error);

  std::string ProjectPath() override { return options_.project_path; }
  std::string CreditLine() override { return options_.credit_line; }
  void ShowProgressWindow() override {}
  void SetProgressPosition(int position) override;
  void SetStatusLine(const std::string& text) override;
  void SetHeadingColor(std::uint32_t) override {}
  void PumpEvents() override;
  void RequestEnd() override { end_requested_ = true; }
  void ShowMessage(const std::string& text) override;
  ReplaceAnswer AskReplace(const std::string&) override { return ReplaceAnswer::kYes; }
  void ReportCopyError(const std::string& source, const std::string& reason) override;
  void SetTextEncoding(TextEncoding encoding) override { encoding_ = encoding; }
  // One line on standard error: "morvane-cli: attention : FILE:LINE: text",
  // without ":LINE" for a warning about a whole file.
  void Warn(const Warning& warning) override;
  void ReportRefusedLink(const std::string& link, const std::string& target) override;

 private:
  // The engine's `text` in UTF-8.
  std::string Shown(const std::string& text) const { return ShownAsUtf8(text, encoding_); }
  void DrawBar();
  // Writes one line to `stream`, keeping the bar below the text.
  void WriteLine(std::FILE* stream, const std::string& utf8);

  Options options_;
  TextEncoding encoding_ = TextEncoding::kWindows1252;
  std::FILE* out_;
  std::FILE* err_;
  std::function<void()> on_interrupt_;
  bool interruption_handled_ = false;
  bool end_requested_ = false;
  int position_ = 0;
  int drawn_width_ = -1;  // filled cells of the bar on screen; -1: no bar shown
};

// Ctrl+C plays the closing of the progress window: the interruption message
// is logged and the end asked for. When the message cannot reach the
// information file, the failure is shown and the closing stops there: no end
// is asked for, and the run goes on.
void PlayInterruption(Engine& engine, ConsoleFrontEnd& ui);

// Makes the console program's run and shows what ended it, whatever it is:
// a run error as the error box would, any other exception (out of memory
// included) as an error of the program. Returns the exit status: kExitDone,
// kExitFailed, or kExitInterrupted when Ctrl+C asked for the end of a run
// that then reached its end.
int RunFromConsole(Engine& engine, ConsoleFrontEnd& ui);

// The two lines that show an exception that is not a run error, in UTF-8:
// what happened (out of memory, or a fault of the program), then the
// exception's own text with the full stop.
std::pair<std::string, std::string> UnexpectedErrorLines(std::exception_ptr error);

// Shows on `err` an exception that is not a run error, as
// ConsoleFrontEnd::ReportUnexpectedError does, where no front end exists.
void ReportUnexpectedError(std::exception_ptr error, std::FILE* err);

}  // namespace morvane

#endif  // MORVANE_APP_CONSOLE_FRONT_END_H_
