#include <QApplication>

#include "app/qt_front_end.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  morvane::gui::DesktopProgram program(QApplication::arguments());
  return program.Exec();
}
