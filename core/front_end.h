#ifndef MORVANE_CORE_FRONT_END_H_
#define MORVANE_CORE_FRONT_END_H_

#include <cstdint>
#include <string>

#include "base/encoding.h"
#include "core/warning.h"

namespace morvane {

// The answer to the question asked before a copy replaces an existing file.
enum class ReplaceAnswer { kYes, kYesToAll, kNo, kCancel };

// Everything the engine asks of the windows, the console program or a test's
// recorder. Texts passed to the front end are the engine's text, in the
// encoding that SetTextEncoding told (Windows-1252 bytes, or UTF-8 in a
// project that says so); the front end converts them for display.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // The project path as the user gave it (UTF-8), read anew at every call.
  virtual std::string ProjectPath() = 0;
  // The credit line, the value of the built-in GENERATOR ("Morvane 1.0.0").
  virtual std::string CreditLine() = 0;

  // The progress window's four operations.
  virtual void ShowProgressWindow() = 0;
  // Position on the scale 0 to 1100; values outside show at the nearer end.
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetStatusLine(const std::string& text) = 0;
  // 24-bit colour: low byte red, middle byte green, high byte blue.
  virtual void SetHeadingColor(std::uint32_t color) = 0;

  // Lets pending window events run, and returns when none is left.
  virtual void PumpEvents() = 0;
  // Asks the program to end once control returns to its event loop.
  virtual void RequestEnd() = 0;

  // A modal message box with an OK button, captioned with the program's title.
  virtual void ShowMessage(const std::string& text) = 0;
  // Asked before a copy replaces the existing file `target`.
  virtual ReplaceAnswer AskReplace(const std::string& target) = 0;
  // A copy of `source` failed for `reason`; the run goes on.
  virtual void ReportCopyError(const std::string& source, const std::string& reason) = 0;

  // The encoding of the texts passed from now on: the project's, told at the
  // start of every run before its first text, and holding until the next
  // run. Windows-1252 until told otherwise. A front end that shows texts
  // converts them by it.
  virtual void SetTextEncoding(TextEncoding) {}
  // A file of the project seems written in another encoding than the
  // project's. The run goes on exactly as without it; each file is warned
  // about at most once per run.
  virtual void Warn(const Warning&) {}
  // The symbolic link `link` of the source tree leads out of it, to
  // `target`, and the run refuses it (neither followed, copied nor read);
  // said once per link and run, and the run goes on. A front end that
  // never asks for such runs need not show it.
  virtual void ReportRefusedLink(const std::string& link, const std::string& target) {
    (void)link;
    (void)target;
  }
};

}  // namespace morvane

#endif  // MORVANE_CORE_FRONT_END_H_
