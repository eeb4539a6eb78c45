/*
 * Tests MainWindow through QtTest with fake actions that only count runs, end requests and dialog
 * openings, and copy what the file dialog was set to. No real run or dialog happens; each test
 * reads those counters and copies. init builds a fresh window without settings before every test
 * function, and cleanup destroys it before the settings and the temporary folder it may point to.
 * Tests that need kept settings call UseSettings, which rebuilds the window over an INI file in a
 * temporary folder. A second window built over the same settings plays the program's next start.
 * The class adds itself to the runner under the name MainWindowTest.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <optional>

#include "app/main_window.h"

namespace morvane::gui::testing {
// Declared here rather than in a header; the runner's main file defines it and keeps each factory
// in a map by name.
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls init before, and cleanup after, every test function and every data row, so each
  // starts with zero counters, succeeding runs and no file chosen.
  void init() {
    runs_ = 0;
    end_requests_ = 0;
    dialogs_ = 0;
    run_succeeds_ = true;
    chosen_file_.reset();
    // Without settings, the recent projects start empty and browse never reads a last folder.
    form_ = MakeWindow(nullptr);
  }
  void cleanup() {
    // The window goes first because it holds a raw pointer to settings_, and settings_ writes into
    // folder_.
    form_.reset();
    settings_.reset();
    folder_.reset();
  }

  void hasItsCaptionFrameAndPlace() {
    QCOMPARE(form_->objectName(), QString("Form1"));
    QCOMPARE(form_->windowTitle(), QString("BV Morvane"));
    QCOMPARE(form_->windowType(), Qt::Window);
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes show that the constructor's fixed size took effect. The
    // position is read before the window is shown.
    QCOMPARE(form_->minimumSize(), QSize(507, 105));
    QCOMPARE(form_->maximumSize(), QSize(507, 105));
    QCOMPARE(form_->pos(), QPoint(179, 79));
    // QFont::family gives the family asked for, not the one the machine resolves, so this holds
    // where that font is absent.
    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 11);
  }

  void holdsItsComponents_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("bounds");
    // Each row gives an object name, its text property and its designed rectangle; the path box is
    // empty because no argument was given.
    QTest::newRow("Label1") << "Label1"
                            << "Morvane" << QRect(8, 0, 306, 57);
    QTest::newRow("Edit1") << "Edit1"
                           << "" << QRect(8, 64, 369, 21);
    QTest::newRow("Button1") << "Button1"
                             << "Parcourir" << QRect(384, 64, 57, 25);
    QTest::newRow("Button2") << "Button2"
                             << "Gen !" << QRect(448, 8, 57, 49);
    QTest::newRow("Button3") << "Button3"
                             << "Quitter" << QRect(448, 64, 57, 25);
  }
  void holdsItsComponents() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, bounds);
    auto* widget = form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    // QLabel, QLineEdit and QPushButton all expose text as a property, so one lookup serves every
    // row.
    QCOMPARE(widget->property("text").toString(), text);
    // A widget may have grown to fit its text in a stand-in font, never shrunk.
    QVERIFY2(widget->geometry().contains(bounds), qPrintable(name));
  }

  void fontsAndColour() {
    auto* title = form_->findChild<QLabel*>("Label1");
    QCOMPARE(title->font().family(), QString("AvantGarde Md BT"));
    // 48 pixels, unless the stand-in font's line at that size is taller than
    // the title's 57 pixels: the title then takes the largest size that fits.
    QFont drawn = title->font();
    drawn.setPixelSize(48);
    // For example, if the line at 48 pixels were 60 tall, the title must be at a size n whose line
    // fits in 57 while the line at n + 1 does not.
    if (QFontMetrics(drawn).height() <= 57) {
      QCOMPARE(title->font().pixelSize(), 48);
    } else {
      QVERIFY(QFontMetrics(title->font()).height() <= 57);
      drawn.setPixelSize(title->font().pixelSize() + 1);
      QVERIFY(QFontMetrics(drawn).height() > 57);
    }
    QVERIFY(title->font().italic());
    QVERIFY(title->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // Gen ! is the bold default button; Parcourir keeps the window's regular weight.
    QVERIFY(form_->findChild<QPushButton*>("Button2")->font().bold());
    QVERIFY(!form_->findChild<QPushButton*>("Button1")->font().bold());
  }

  void showsTheCreditLineBelowThePathBox() {
    auto* credit = form_->findChild<QLabel*>("Label2");
    QCOMPARE(credit->text(), QString("Morvane 9.8.7"));
    QCOMPARE(credit->pos(), QPoint(8, 90));
    // The constructor asks for 9 pixels against the window's 11; only "smaller" is checked, not an
    // exact size.
    QVERIFY(credit->font().pixelSize() < 11);
  }

  void genHasTheFocusAndTabFollowsTheTabOrder() {
    // An empty argument makes no run, so this only shows the window.
    form_->ShowAtStartUp(QString());
    form_->activateWindow();
    QCoreApplication::processEvents();
    // QApplication::focusWidget follows the active window, so activation is confirmed before the
    // focus is walked.
    QCOMPARE(QApplication::activeWindow(), form_.get());
    // Five entries: after Quitter, Tab wraps back to Gen !, which closes the cycle set by
    // setTabOrder.
    const QStringList order = {"Button2", "Edit1", "Button1", "Button3", "Button2"};
    for (int i = 0; i < order.size(); ++i) {
      QCOMPARE(QApplication::focusWidget()->objectName(), order[i]);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
  }

  // Enter presses the focused push button, else "Gen !"; Esc presses
  // "Quitter". A run, a dialog and an end request tell which was pressed.
  void keysPressTheDefaultAndCancelButtons_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<int>("end_requests");
    // The path box is not a push button, so Enter there presses Gen ! and makes one run. Enter on
    // Parcourir opens one dialog. Quitter and Esc close the window, counting one end request.
    QTest::newRow("Enter in the path box") << "Edit1" << int(Qt::Key_Return) << 1 << 0 << 0;
    QTest::newRow("keypad Enter on Gen") << "Button2" << int(Qt::Key_Enter) << 1 << 0 << 0;
    QTest::newRow("Enter on Parcourir") << "Button1" << int(Qt::Key_Return) << 0 << 1 << 0;
    QTest::newRow("Enter on Quitter") << "Button3" << int(Qt::Key_Return) << 0 << 0 << 1;
    QTest::newRow("Esc in the path box") << "Edit1" << int(Qt::Key_Escape) << 0 << 0 << 1;
    QTest::newRow("Esc on Parcourir") << "Button1" << int(Qt::Key_Escape) << 0 << 0 << 1;
  }
  void keysPressTheDefaultAndCancelButtons() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, runs);
    QFETCH(int, dialogs);
    QFETCH(int, end_requests);
    form_->ShowAtStartUp(QString());
    form_->activateWindow();
    QCoreApplication::processEvents();
    auto* target = form_->findChild<QWidget*>(focus);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(runs_, runs);
    QCOMPARE(dialogs_, dialogs);
    QCOMPARE(end_requests_, end_requests);
    // Closing the main window asks for the end but does not hide it.
    QVERIFY(form_->isVisible());
  }

  void browseFillsThePathBoxUnlessCancelled() {
    auto* path = form_->findChild<QLineEdit*>("Edit1");
    QTest::keyClicks(path, "typed.mvf");
    auto* browse = form_->findChild<QPushButton*>("Button1");

    // chosen_file_ is empty after init, so this first dialog cancels and the box keeps its typed
    // text.
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(dialogs_, 1);
    QCOMPARE(path->text(), QString("typed.mvf"));

    // A non-ASCII path checks that the chosen path reaches the box unchanged.
    chosen_file_ = "/home/\u00E9t\u00E9/site.mvf";
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(path->text(), QString("/home/\u00E9t\u00E9/site.mvf"));

    // The second choice lists every file, names without a dot included.
    QCOMPARE(filters_, QStringList({"Fichiers Morvane (*.mvf)", "Tous fichiers (*)"}));
    QCOMPARE(selected_filter_, QString("Fichiers Morvane (*.mvf)"));
    // The dialog's parent is the window, so it is destroyed with it.
    QCOMPARE(form_->findChild<QFileDialog*>("OpenDialog1")->parent(), form_.get());
  }

  void buttonsCallTheirHandlers() {
    QTest::mouseClick(form_->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(runs_, 1);
    // Shown first so that the visibility check after Quitter means something; a hidden window
    // would fail it anyway.
    form_->show();
    QTest::mouseClick(form_->findChild<QPushButton*>("Button3"), Qt::LeftButton);
    QCOMPARE(end_requests_, 1);
    QVERIFY(form_->isVisible());
  }

  void startUpWithAndWithoutAnArgument_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("run_succeeds");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("path");
    QTest::newRow("no argument") << "" << true << 0 << true << "";
    // A successful run closes the window before it is shown, so it stays hidden with one end
    // request. A failed run leaves it shown, with the argument kept in the box.
    QTest::newRow("a run that succeeds") << "/s/a b.mvf" << true << 1 << false << "/s/a b.mvf";
    QTest::newRow("a run that fails") << "/s/a b.mvf" << false << 1 << true << "/s/a b.mvf";
  }
  void startUpWithAndWithoutAnArgument() {
    QFETCH(QString, argument);
    QFETCH(bool, run_succeeds);
    QFETCH(int, runs);
    QFETCH(bool, shown);
    QFETCH(QString, path);
    run_succeeds_ = run_succeeds;
    form_->ShowAtStartUp(argument);
    QCOMPARE(runs_, runs);
    QCOMPARE(form_->isVisible(), shown);
    // Only a closing asks for the end: the successful command-line run.
    QCOMPARE(end_requests_, shown ? 0 : 1);
    QCOMPARE(form_->ProjectPath(), path);
  }

  void runSeesThePathBoxAndTheWindowIsNotYetOnScreen() {
    bool visible_during_run = true;
    QString path_during_run;
    // The lambda captures the window by reference before its constructor ends; it is called only
    // later, from ShowAtStartUp.
    MainWindow form("Morvane", MainWindowActions{[&] {
                                                   visible_during_run = form.isVisible();
                                                   path_during_run = form.ProjectPath();
                                                   return true;
                                                 },
                                                 [] {}, [](QFileDialog&) { return std::nullopt; }});
    form.ShowAtStartUp("/x/site.mvf");
    // The run happens before ShowAtStartUp reaches show.
    QVERIFY(!visible_during_run);
    QCOMPARE(path_during_run, QString("/x/site.mvf"));
  }

  // The file dialog opens in the folder of the path in the box when that
  // folder exists, else in the folder last browsed to, kept from one start
  // of the program to the next; it accepts existing files only.
  void fileDialogStartsInTheBoxsFolderElseTheLastOne() {
    UseSettings();
    const QString a = Make("a/site.mvf");
    const QString b = Make("b/other.mvf");
    auto* path = form_->findChild<QLineEdit*>("Edit1");
    auto* browse = form_->findChild<QPushButton*>("Button1");
    // With an empty box and no folder kept, the dialog is expected to open in the current
    // directory.
    const QString start = QDir::currentPath();

    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(file_mode_, QFileDialog::ExistingFile);
    QCOMPARE(dialog_folder_, start);

    chosen_file_ = b;
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(path->text(), b);
    chosen_file_.reset();

    struct Case {
      const char* name;
      QString box;
      QString folder;
      QString selected;  // the file chosen already, when the box names one
    };
    const QString root = folder_->path();
    // Every click here cancels, so the box keeps its text and the kept folder stays root/b. A new
    // name in an existing folder still gets its folder and is preselected. A missing folder falls
    // back to root/b.
    const Case cases[] = {
        {"empty box: the last folder", "", root + "/b", ""},
        {"a project: its folder", a, root + "/a", a},
        {"a new name in a folder", root + "/a/new.mvf", root + "/a", root + "/a/new.mvf"},
        {"a missing folder: the last folder", root + "/gone/x.mvf", root + "/b", ""},
        {"a relative path", "a/site.mvf", root + "/a", a},
    };
    // The relative case resolves against this directory, so "a/site.mvf" means a; the old
    // directory is restored after the loop.
    QDir::setCurrent(root);
    for (const Case& c : cases) {
      path->setText(c.box);
      QTest::mouseClick(browse, Qt::LeftButton);
      QVERIFY2(dialog_folder_ == c.folder, c.name);
      if (!c.selected.isEmpty()) {
        QVERIFY2(dialog_selection_ == QStringList{c.selected},
                 qPrintable(QString(c.name) + ": " + dialog_selection_.join(", ")));
      }
      QVERIFY2(path->text() == c.box, c.name);  // cancelled
    }
    QDir::setCurrent(start);

    // The next start of the program opens where the last choice was made.
    form_ = MakeWindow(settings_.get());
    // The new window's box is empty, so root/b can only come from the folder kept in the settings.
    QTest::mouseClick(form_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(dialog_folder_, root + "/b");
  }

  // Projects run are offered by the path box, most recent first, each once,
  // at most ten, from one start of the program to the next.
  void recentProjectsAreOfferedAndKept() {
    UseSettings();
    QStringList projects;
    // Twelve projects, two more than kMaxRecentProjects, so the oldest two fall off.
    for (int i = 1; i <= 12; ++i) projects << Make(QString("p%1/site.mvf").arg(i));
    auto* path = form_->findChild<QLineEdit*>("Edit1");
    auto* generate = form_->findChild<QPushButton*>("Button2");
    auto run = [&](const QString& project) {
      path->setText(project);
      QTest::mouseClick(generate, Qt::LeftButton);
    };
    run(projects[0]);
    run(folder_->path() + "/absent.mvf");  // not a file: not kept
    run(projects[1]);
    // Running p1 again moves it to the front instead of adding a second entry.
    run(projects[0]);
    QCOMPARE(Recent(), QStringList({projects[0], projects[1]}));
    // After all twelve in order, p12 leads and p1 and p2 have been dropped, leaving projects 11
    // down to 2.
    for (const QString& project : projects) run(project);
    QStringList newest_first;
    for (int i = 11; i >= 2; --i) newest_first << projects[i];
    QCOMPARE(Recent(), newest_first);

    // The next start offers them: all on the Down key in an empty box...
    form_ = MakeWindow(settings_.get());
    form_->show();
    // Shown and exposed so that the completer's popup can become visible.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    path = form_->findChild<QLineEdit*>("Edit1");
    QCompleter* completer = path->completer();
    QVERIFY(completer != nullptr);
    path->setFocus();
    // With the popup closed and the list non-empty, Down sets an empty completion prefix, so all
    // ten entries match.
    QTest::keyClick(path, Qt::Key_Down);
    QVERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->completionModel()->rowCount(), 10);
    // ... Esc closes the list, not the program ...
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
    // The popup took Esc and closed itself, so MainWindow never saw it and made no end request.
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(end_requests_, 0);
    // ... and, as the user types, those that hold the text.
    QTest::keyClicks(path, "P1");
    QVERIFY(completer->popup()->isVisible());
    // Matching is case-insensitive and anywhere in the path; p1 itself was dropped, leaving p10,
    // p11 and p12.
    QCOMPARE(completer->completionModel()->rowCount(), 3);  // p10, p11, p12
    // Enter takes the entry chosen, without a run.
    const int runs = runs_;
    // Matches keep the recent order, newest first, so the first Down picks p12, which is
    // projects[11].
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(path->text(), projects[11]);
    // The popup consumed Return, so it never reached keyPressEvent to press Gen !.
    QCOMPARE(runs_, runs);
  }

  void aDroppedProjectFillsThePathBox_data() {
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a project") << QStringList{"file:///s/site.mvf"} << true;
    QTest::newRow("a project in upper case") << QStringList{"file:///s/SITE.MVF"} << true;
    // toLocalFile decodes %20 to a blank, so the box receives "mon site.mvf".
    QTest::newRow("a name with blanks") << QStringList{"file:///s/mon%20site.mvf"} << true;
    QTest::newRow("another kind of file") << QStringList{"file:///s/logo.png"} << false;
    QTest::newRow("two projects") << QStringList{"file:///s/a.mvf", "file:///s/b.mvf"} << false;
    // The extension is right, but a URL that is not a local file is refused.
    QTest::newRow("a remote file") << QStringList{"https://example.org/site.mvf"} << false;
  }
  void aDroppedProjectFillsThePathBox() {
    QFETCH(QStringList, urls);
    QFETCH(bool, taken);
    auto* path = form_->findChild<QLineEdit*>("Edit1");
    QMimeData data;
    QList<QUrl> list;
    for (const QString& url : urls) list << QUrl(url);
    data.setUrls(list);
    // Refused data leaves "before" in the box; accepted data puts the decoded local path there.
    const QString dropped = taken ? QUrl(urls[0]).toLocalFile() : QString("before");
    // Onto the window and onto the path box alike.
    for (QWidget* target : {static_cast<QWidget*>(form_.get()), static_cast<QWidget*>(path)}) {
      path->setText("before");
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      // On the path box, sendEvent passes through MainWindow's event filter, which takes project
      // drops before QLineEdit could insert the URL as text.
      QCoreApplication::sendEvent(target, &enter);
      // Accepted only when DroppedProject names a project.
      QCOMPARE(enter.isAccepted(), taken);
      QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &drop);
      QCOMPARE(path->text(), dropped);
    }
    // A drop only fills the box; it never starts a run.
    QCOMPARE(runs_, 0);
  }

 private:
  // Each action only records. run counts and returns run_succeeds_, and request_end counts.
  // choose_file copies the dialog's filters, mode, folder and selection into members, then returns
  // chosen_file_ as if the user had picked or cancelled.
  std::unique_ptr<MainWindow> MakeWindow(QSettings* settings) {
    return std::make_unique<MainWindow>(
        "Morvane 9.8.7",
        MainWindowActions{[this] {
                            ++runs_;
                            return run_succeeds_;
                          },
                          [this] { ++end_requests_; },
                          [this](QFileDialog& dialog) {
                            ++dialogs_;
                            filters_ = dialog.nameFilters();
                            selected_filter_ = dialog.selectedNameFilter();
                            file_mode_ = dialog.fileMode();
                            // Made absolute so that it compares with QDir::currentPath and paths
                            // under folder_.
                            dialog_folder_ = dialog.directory().absolutePath();
                            dialog_selection_ = dialog.selectedFiles();
                            // nullopt acts as a cancel: browse leaves the box and the kept folder
                            // as they were.
                            return chosen_file_;
                          }},
        settings);
  }

  // Gives the window settings of its own, in a fresh folder.
  void UseSettings() {
    folder_ = std::make_unique<QTemporaryDir>();
    settings_ =
        std::make_unique<QSettings>(folder_->filePath("settings.ini"), QSettings::IniFormat);
    // Replaces the window from init, so this one reads and writes the new settings.
    form_ = MakeWindow(settings_.get());
  }

  // Makes an empty file `relative` in the fresh folder; returns its path.
  QString Make(const QString& relative) {
    const QString file = folder_->filePath(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Opening for writing creates the empty file, and the temporary QFile closes it; mkpath has
    // made its folders first.
    QFile(file).open(QIODevice::WriteOnly);
    return file;
  }

  // The recent projects offered by the path box.
  QStringList Recent() {
    // Reads the completer's source model, not its filtered completion model, so it lists every
    // kept project in order.
    auto* model = form_->findChild<QLineEdit*>("Edit1")->completer()->model();
    QStringList recent;
    for (int row = 0; row < model->rowCount(); ++row)
      recent << model->index(row, 0).data().toString();
    return recent;
  }

  // Declared before form_, so on destruction the window goes before the settings it points to and
  // the folder they write to.
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<QSettings> settings_;
  // Starts at AnyFile, so reading ExistingFile shows the window set the mode.
  QFileDialog::FileMode file_mode_ = QFileDialog::AnyFile;
  QString dialog_folder_;
  QStringList dialog_selection_;
  std::unique_ptr<MainWindow> form_;
  int runs_ = 0;
  int end_requests_ = 0;
  int dialogs_ = 0;
  bool run_succeeds_ = true;
  // Empty by default, so the fake dialog cancels.
  std::optional<QString> chosen_file_;
  QStringList filters_;
  QString selected_filter_;
};

// Initialising this constant registers the class in the runner's map under MainWindowTest.
const bool registered =
    testing::RegisterGuiTest("MainWindowTest", [] { return std::make_unique<MainWindowTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "main_window_gui_test.moc"
