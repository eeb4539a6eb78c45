#ifndef MORVANE_APP_MAIN_WINDOW_H_
#define MORVANE_APP_MAIN_WINDOW_H_

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QCloseEvent;
class QCompleter;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSettings;
class QStringListModel;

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
// A project file dropped onto the window fills the path box. The box offers
// the projects last run (as the user types, or all of them on the Down
// key), and the file dialog opens in the folder of the path in the box, or
// else in the folder last browsed to; both are kept in the user's settings.
//
// The window and its widgets keep the object names they were designed with
// ("Form1", "Edit1", "Button2", ...), by which tests find them.
// The project file named by a drag's data: one local file whose name ends
// with ".mvf" (in any case); empty when the data holds anything else.
QString DroppedProject(const QMimeData* data);

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `settings`, when not null, keeps the recent projects and the folder last
  // browsed to from one start of the program to the next; it must outlive
  // the window.
  MainWindow(const QString& credit_line, MainWindowActions actions, QSettings* settings = nullptr,
             QWidget* parent = nullptr);

  // How many recent projects the path box offers.
  static constexpr int kMaxRecentProjects = 10;

  // The text of the project path box.
  QString ProjectPath() const;

  // Start-up, before the window is put on screen: with a first command-line
  // argument, puts it into the path box, makes a run and closes the window,
  // which then appears only if that run failed.
  void ShowAtStartUp(const QString& first_argument);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void browse();
  void generate();
  void quit();

 private:
  // The command-line run of start-up, which closes the window when it succeeds.
  void RunFirstArgument(const QString& first_argument);
  // Makes a run of the project in the box, and remembers that project.
  bool Run();
  // Puts the project in the box first among the recent projects, when it
  // names a file.
  void RememberProject();

  MainWindowActions actions_;
  QSettings* settings_;
  bool closed_ = false;
  QStringListModel* recent_projects_;
  QCompleter* completer_;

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
