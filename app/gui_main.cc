// morvane: the desktop program.

#include <QApplication>

#include "app/desktop_program.h"

// HandleOptionWithoutDisplay is called before QApplication exists; a non-negative result becomes
// the program's exit status, and no window starts.
int main(int argc, char* argv[]) {
  const int early = morvane::gui::HandleOptionWithoutDisplay(argc, argv);
  if (early >= 0) return early;
  QApplication application(argc, argv);
  return morvane::gui::RunDesktopProgram(QApplication::arguments());
}
