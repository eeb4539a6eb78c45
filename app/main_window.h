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

// The file-open dialog's two filters, in UTF-8.
inline constexpr char kProjectFilter[] = "Fichiers Morvane (*.mvf)";
// "*" rather than "*.*", so that names without a dot are listed too.
inline constexpr char kAllFilesFilter[] = "Tous fichiers (*)";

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
//
// The window and its widgets keep the object names they were designed with
// ("Form1", "Edit1", "Button2", ...), by which tests find them.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  MainWindow(const QString& credit_line, MainWindowActions actions, QWidget* parent = nullptr);

  // The text of the project path box.
  QString ProjectPath() const;

  // Start-up, before the window is put on screen: with a first command-line
  // argument, puts it into the path box, makes a run and closes the window,
  // which then appears only if that run failed.
  void ShowAtStartUp(const QString& first_argument);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void browse();
  void generate();
  void quit();

 private:
  // The command-line run of start-up, which closes the window when it succeeds.
  void RunFirstArgument(const QString& first_argument);

  MainWindowActions actions_;
  bool closed_ = false;

  QLabel* title_;
  QLabel* credit_line_;
  QLineEdit* path_box_;
  QPushButton* browse_button_;
  QPushButton* generate_button_;
  QPushButton* quit_button_;
  QFileDialog* open_dialog_;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_MAIN_WINDOW_H_
