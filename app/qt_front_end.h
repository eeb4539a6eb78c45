#ifndef MORVANE_APP_QT_FRONT_END_H_
#define MORVANE_APP_QT_FRONT_END_H_

#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "core/engine.h"
#include "core/front_end.h"
#include "platform/posix_platform.h"

class QFileDialog;
class QLabel;
class QPushButton;
class QWidget;

namespace morvane::gui {

// Texts of the windows and of their boxes, in UTF-8. The engine's own texts
// (captions, log lines, errors) come from run/messages.h in Windows-1252.
inline constexpr char kProjectFilter[] = "Fichiers Morvane (*.mvf)";
// "*" rather than "*.*", so that names without a dot are listed too.
inline constexpr char kAllFilesFilter[] = "Tous fichiers (*)";
inline constexpr char kReplaceQuestion[] =
    "Le fichier \u00AB %1 \u00BB existe d\u00E9j\u00E0.\n\nVoulez-vous le remplacer ?";
inline constexpr char kCopyFailed[] =
    "Le fichier \u00AB %1 \u00BB n'a pas \u00E9t\u00E9 copi\u00E9 : %2";
inline constexpr char kYesButton[] = "&Oui";
inline constexpr char kYesToAllButton[] = "Oui pour &tout";
inline constexpr char kNoButton[] = "&Non";
inline constexpr char kCancelButton[] = "Annuler";

// The modal windows of the program: message boxes and the file-open dialog.
// The program runs them; tests put preset answers in their place, so that no
// modal loop ever waits for a user.
struct ModalHooks {
  // Runs `box` and returns the button that closed it.
  std::function<QMessageBox::StandardButton(QMessageBox& box)> run_box;
  // Runs `dialog`; returns the chosen file's full path, or nullopt when the
  // user cancelled.
  std::function<std::optional<QString>(QFileDialog& dialog)> run_file_dialog;

  // Hooks that open the real windows and wait for the user.
  static ModalHooks Interactive();
};

// A font of the windows: `family` at `pixels` pixels high, with stand-ins
// chosen by `hint` (and by the list of look-alikes known for `family`) where
// that family is not installed.
QFont WindowFont(const QString& family, int pixels, QFont::StyleHint hint);

// Makes `label` at least as large as its text needs, keeping its top left.
void GrowToFit(QLabel* label);
// Lowers the pixel size of `label`'s font until a line of it fits `height`:
// a stand-in font may be taller than the one the window was drawn with.
void FitFontToHeight(QLabel* label, int height);
// Makes `button` at least as wide as its text and frame need; the extra width
// is split between both sides, so the button keeps its centre.
void GrowToFit(QPushButton* button);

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
  void SetWindows(TForm1* form1, TForm2* form2);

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
  // title.
  void ShowError(const std::string& text);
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
  TForm1* form1_ = nullptr;
  TForm2* form2_ = nullptr;
  int runs_under_way_ = 0;
  bool end_requested_ = false;
  bool end_taken_ = false;
  bool ended_ = false;
};

// The whole desktop program: the engine on the POSIX platform, the Qt front
// end and the two windows, joined together.
class DesktopProgram {
 public:
  // `arguments` as QCoreApplication::arguments() gives them: the program's
  // name, then the first argument, if any, names a project file to run.
  explicit DesktopProgram(const QStringList& arguments,
                          ModalHooks hooks = ModalHooks::Interactive());

  // Start-up: the main window's FormShow, then the window on screen unless
  // FormShow closed it.
  void Start();
  // Start(), then the event loop until an end is taken. Returns the exit
  // status.
  int Exec();

  TForm1& form1() { return form1_; }
  TForm2& form2() { return form2_; }
  QtFrontEnd& front_end() { return ui_; }
  Engine& engine() { return engine_; }

 private:
  // Button2Click's run: false when an error ended it (its box shown by then).
  bool Generate();
  // FormClose of the progress window: false when the interruption could not
  // be logged (its box shown by then), and the window then stays open.
  bool CloseProgressWindow();

  QString first_argument_;
  ModalHooks hooks_;
  PosixPlatform platform_;
  QtFrontEnd ui_;
  Engine engine_;
  TForm1 form1_;
  TForm2 form2_;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_QT_FRONT_END_H_
