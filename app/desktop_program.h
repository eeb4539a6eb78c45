#ifndef MORVANE_APP_DESKTOP_PROGRAM_H_
#define MORVANE_APP_DESKTOP_PROGRAM_H_

#include <QStringList>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/qt_front_end.h"
#include "platform/posix_platform.h"
#include "run/engine.h"

namespace morvane::gui {

// The whole desktop program: the engine on the POSIX platform, the Qt front
// end and the two windows, joined together.
class DesktopProgram {
 public:
  // `arguments` as QCoreApplication::arguments() gives them: the program's
  // name, then the first argument, if any, names a project file to run.
  explicit DesktopProgram(const QStringList& arguments,
                          ModalHooks hooks = ModalHooks::Interactive());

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
  // The progress window's closing: false when the interruption could not be
  // logged (its box shown by then), and the window then stays open.
  bool CloseProgressWindow();

  QString first_argument_;
  ModalHooks hooks_;
  PosixPlatform platform_;
  QtFrontEnd ui_;
  Engine engine_;
  MainWindow main_window_;
  ProgressWindow progress_window_;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_DESKTOP_PROGRAM_H_
