#ifndef MORVANE_APP_QT_FRONT_END_H_
#define MORVANE_APP_QT_FRONT_END_H_

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/front_end.h"

class QFileDialog;
class QUrl;

namespace morvane::gui {
class MainWindow;
class ProgressWindow;
}  // namespace morvane::gui

namespace morvane::gui {

// Texts of the boxes, in UTF-8. The engine's own texts (captions, log lines,
// errors) come from run/messages.h in Windows-1252.
inline constexpr char kReplaceQuestion[] =
    "Le fichier \u00AB %1 \u00BB existe d\u00E9j\u00E0.\n\nVoulez-vous le remplacer ?";
inline constexpr char kCopyFailed[] =
    "Le fichier \u00AB %1 \u00BB n'a pas \u00E9t\u00E9 copi\u00E9 : %2";
// The line above an error's text that says where it happened: the file, and
// the line within it when there is one.
inline constexpr char kErrorPlace[] = "erreur dans %1 :";
inline constexpr char kYesButton[] = "&Oui";
inline constexpr char kYesToAllButton[] = "Oui pour &tout";
inline constexpr char kNoButton[] = "&Non";
inline constexpr char kCancelButton[] = "Annuler";
inline constexpr char kSiteNotOpened[] = "Le site \u00AB %1 \u00BB n'a pas pu \u00EAtre ouvert.";

// The modal windows of the program (message boxes and the file-open dialog)
// and the desktop's browser. The program runs them; tests put preset answers
// in their place, so that no modal loop ever waits for a user and no browser
// opens.
struct ModalHooks {
  // Runs `box` and returns the button that closed it.
  std::function<QMessageBox::StandardButton(QMessageBox& box)> run_box;
  // Runs `dialog`; returns the chosen file's full path, or nullopt when the
  // user cancelled.
  std::function<std::optional<QString>(QFileDialog& dialog)> run_file_dialog;
  // Opens `url` in the desktop's default application for it; false when
  // nothing could open it. Left empty, the built site is never offered.
  std::function<bool(const QUrl& url)> open_url;

  // Hooks that open the real windows and wait for the user.
  static ModalHooks Interactive();
};

// Windows-1252 bytes of the engine as a QString.
QString FromEngine(const std::string& text);

// The front end of the windows. Texts from the engine are converted from
// the run's encoding (Windows-1252, or UTF-8 as they are); the project path
// is handed over in UTF-8.
//
// An end request waits in the event queue. Once it has been taken (by the
// event loop or by an event pump inside a run), the program ends as soon as
// no run is under way: at once when the loop took it, or when the run, its
// error box included, is over.
class QtFrontEnd : public QObject, public FrontEnd {
  Q_OBJECT

 public:
  explicit QtFrontEnd(ModalHooks& hooks);

  // The windows the engine works on. Both must outlive this object's use.
  void SetWindows(MainWindow* main_window, ProgressWindow* progress_window);

  std::string ProjectPath() override;
  std::string CreditLine() override;
  void ShowProgressWindow() override;
  void SetProgressPosition(int position) override;
  void SetStatusLine(const std::string& text) override;
  void SetHeadingColor(std::uint32_t color) override;
  void PumpEvents() override;
  void RequestEnd() override;
  void ShowMessage(const std::string& text) override;
  ReplaceAnswer AskReplace(const std::string& target) override;
  void ReportCopyError(const std::string& source, const std::string& reason) override;

  void SetTextEncoding(TextEncoding encoding) override { encoding_ = encoding; }
  // Kept for ShowWarnings: a run's warnings are shown once it has ended.
  void Warn(const Warning& warning) override { warnings_.push_back(warning); }

  // The error box for an error that ended a run or a closing: the text (in
  // the engine's text) with the full-stop rule, captioned with the program's
  // title. A `location` (the file, and its line when known, in the engine's
  // text) is shown on a line of its own above the text.
  void ShowError(const std::string& text, const std::string& location = std::string());
  // A box with the warnings of the run that has just ended, one a line
  // ("FILE:LINE: text"), if there are any; they are then forgotten.
  void ShowWarnings();

  // Marks a run as under way for its lifetime; an end taken meanwhile
  // happens when the outermost scope closes.
  class RunScope {
   public:
    explicit RunScope(QtFrontEnd& ui);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

   private:
    QtFrontEnd& ui_;
  };

  bool end_requested() const { return end_requested_; }
  // True once the program has been told to end.
  bool ended() const { return ended_; }

  // Called at every event pump, before the pending events run; lets a test
  // play a user's action in the middle of a run.
  std::function<void()> on_pump;

 private:
  void TakeEnd();
  void EndNow();
  // The engine's `text`, in the encoding of the run, for the windows.
  QString Shown(const std::string& text) const;

  ModalHooks& hooks_;
  TextEncoding encoding_ = TextEncoding::kWindows1252;
  std::vector<Warning> warnings_;
  MainWindow* main_window_ = nullptr;
  ProgressWindow* progress_window_ = nullptr;
  int runs_under_way_ = 0;
  bool end_requested_ = false;
  bool end_taken_ = false;
  bool ended_ = false;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_QT_FRONT_END_H_
