#include "app/desktop_program.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <exception>
#include <utility>

#include "run/activity_log.h"
#include "run/generation_run.h"
#include "run/messages.h"

namespace morvane::gui {

DesktopProgram::DesktopProgram(const QStringList& arguments, ModalHooks hooks)
    : first_argument_(arguments.value(1)),
      hooks_(std::move(hooks)),
      ui_(hooks_),
      engine_(platform_, ui_),
      main_window_(FromEngine(ui_.CreditLine()),
                   MainWindowActions{
                       [this] { return Generate(); }, [this] { ui_.RequestEnd(); },
                       [this](QFileDialog& dialog) { return hooks_.run_file_dialog(dialog); }}),
      progress_window_([this] { return CloseProgressWindow(); }, &main_window_) {
  QGuiApplication::setApplicationDisplayName(kAppTitle);
  QGuiApplication::setDesktopFileName("morvane");
  QGuiApplication::setWindowIcon(QIcon::fromTheme("morvane"));
  // The program ends only on an end request, never because a window closed.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ui_.SetWindows(&main_window_, &progress_window_);
}

void DesktopProgram::Start() { main_window_.ShowAtStartUp(first_argument_); }

int DesktopProgram::Exec() {
  Start();
  // A command-line run may have taken its end before the loop ever ran.
  if (ui_.ended()) return 0;
  return QApplication::exec();
}

bool DesktopProgram::Generate() {
  // The scope spans the error box too: an end taken during the run happens
  // after the user has read why the run stopped.
  QtFrontEnd::RunScope scope(ui_);
  try {
    GenerateSite(engine_);
    return true;
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    return false;
  }
}

bool DesktopProgram::CloseProgressWindow() {
  try {
    LogInterruption(engine_);
    return true;
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    return false;
  }
}

}  // namespace morvane::gui
