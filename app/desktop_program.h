#ifndef MORVANE_APP_DESKTOP_PROGRAM_H_
#define MORVANE_APP_DESKTOP_PROGRAM_H_

#include <QIcon>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QUrl>
#include <memory>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/qt_front_end.h"
#include "platform/posix_platform.h"
#include "core/engine.h"

namespace morvane::gui {

// Exit statuses of the desktop program.
inline constexpr int kExitDone = 0;
inline constexpr int kExitUsage = 2;

// What the command line asks of the desktop program.
struct DesktopArguments {
  enum class Action { kStart, kHelp, kVersion, kUsageError };
  Action action = Action::kStart;
  // The project to run at start-up (empty: none), for kStart.
  QString project;
  // Why the command line is wrong, for kUsageError.
  QString error;
};

// Reads the command line after Qt has taken its own options out of it (the
// program's name first). "-h"/"--help" and "-V"/"--version" are options, as
// is anything else that begins with "-" before a "--"; an unknown one is a
// usage error. The first other argument names the project; further ones are
// ignored.
DesktopArguments ParseDesktopArguments(const QStringList& arguments);

// Handles "--help" and "--version" given as the only argument, which need no
// display; returns the exit status, or -1 when the program is to go on.
int HandleOptionWithoutDisplay(int argc, char** argv);

// The program once the application exists: the help, the version or a
// usage error, or else the windows and the event loop. Returns the exit
// status.
int RunDesktopProgram(const QStringList& arguments);

// The program's icon: its drawing, and the same drawn at the usual sizes for
// where SVG cannot be read.
QIcon ProgramIcon();

// The whole desktop program: the engine on the POSIX platform, the Qt front
// end and the two windows, joined together.
class DesktopProgram {
 public:
  // `project`, when not empty, is a project file to run at start-up.
  explicit DesktopProgram(const QString& project, ModalHooks hooks = ModalHooks::Interactive());

  // Start-up: the main window's command-line run, then the window on screen
  // unless that run closed it.
  void Start();
  // Start(), then the event loop until an end is taken. Returns the exit
  // status.
  int Exec();

  MainWindow& main_window() { return main_window_; }
  ProgressWindow& progress_window() { return progress_window_; }
  QtFrontEnd& front_end() { return ui_; }
  Engine& engine() { return engine_; }

 private:
  // The generate button's run: false when an error ended it (its box shown
  // by then).
  bool Generate();
  // Offers the site a run has built, to be opened in the desktop's browser.
  void OfferSite(const QUrl& site);
  // The progress window's closing: false when the interruption could not be
  // logged (its box shown by then), and the window then stays open.
  bool CloseProgressWindow();

  // Qt's own texts in French, installed before any window is made.
  std::unique_ptr<QTranslator> qt_french_;
  QString first_argument_;
  ModalHooks hooks_;
  // The user's settings of the program (recent projects, last folder).
  QSettings settings_;
  PosixPlatform platform_;
  QtFrontEnd ui_;
  Engine engine_;
  MainWindow main_window_;
  ProgressWindow progress_window_;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_DESKTOP_PROGRAM_H_
