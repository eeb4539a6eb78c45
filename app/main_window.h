#ifndef MORVANE_APP_MAIN_WINDOW_H_
#define MORVANE_APP_MAIN_WINDOW_H_

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QCloseEvent;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvane::gui {

// What the main window asks of the rest of the program.
struct MainWindowActions {
  // Makes one run, showing its error in the error box when one ends it.
  // Returns false when an error ended the run.
  std::function<bool()> run;
  // Asks the program to end once control returns to its event loop.
  std::function<void()> request_end;
  // Runs the file-open dialog; returns the chosen file's full path, or
  // nullopt when the user cancelled.
  std::function<std::optional<QString>(QFileDialog& dialog)> choose_file;
};

// The main window: the program's name, the project path box, "Parcourir"
// (browse), "Gen !" (a run) and "Quitter". Enter presses "Gen !" unless
// another push button has the focus, which it then presses; Esc presses
// "Quitter". Closing the window asks the program to end without hiding it.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  TForm1(const QString& credit_line, MainWindowActions actions, QWidget* parent = nullptr);

  // The text of the project path box.
  QString ProjectPath() const;

  // Start-up: FormShow runs before the window is put on screen. With a first
  // command-line argument, FormShow makes a run and closes the window, which
  // then appears only if that run failed.
  void ShowAtStartUp(const QString& first_argument);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void FormShow(const QString& first_argument);

  MainWindowActions actions_;
  bool closed_ = false;

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QFileDialog* OpenDialog1;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_MAIN_WINDOW_H_
