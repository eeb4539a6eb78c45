#include <QApplication>

#include "app/desktop_program.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  morvane::gui::DesktopProgram program(QApplication::arguments());
  return program.Exec();
}
