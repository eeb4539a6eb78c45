// The whole desktop program on a small site in a temporary directory: runs
// from "Gen !" and from the command line, the progress window's closings, the
// end of the program and the message boxes. Boxes and the file dialog get
// preset answers, so no modal loop opens.

#include <utime.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop_program.h"
#include "base/encoding.h"
#include "tests/temp_dir.h"
#include "version.h"

namespace morvane::gui::testing {
// Takes a name and a factory that makes a new test object; the constant at the bottom of this file
// calls it during static initialization, and its bool result lets that call sit in a
// namespace-scope initializer.
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

using morvane::testing::TempDir;

// What the hooks record of each message box instead of showing it, so a test can check icon,
// caption, text and buttons after the call has returned, since no modal loop ever runs.
struct ShownBox {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons;
  QStringList button_texts;  // in the order of the standard buttons' values
};

// Counts the times a widget is shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;
  // Counts Show events and returns false, so the event still reaches the widget and the window
  // behaves as it would without the filter.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

// Runs the event loop until the program ends it; -1 when it never does.
int RunEventLoopUntilEnd(const std::function<int()>& exec = [] { return QApplication::exec(); }) {
  // Single-shot guard: if the program never asks for its end, the timer quits the loop with -1
  // after 20 seconds, so the test fails its comparison with 0 instead of hanging.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(20000);
  // By default only the event loop runs; callers pass DesktopProgram::Exec so that start-up,
  // including a command-line run that may end before the loop, is part of what is timed.
  return exec();
}

// The engine's text of the information file: Windows-1252, CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  // Every line gets CR LF, the last one too, so the expected text ends with CR LF just as the file
  // the engine writes.
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Each slot gets a new temporary directory and new answers from init(), builds its own
// DesktopProgram through MakeProgram() and clicks the real widgets; cleanup() tears both down
// between slots.
class DesktopProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Recorded boxes, hook answers and opened URLs are reset so that one slot's leftovers never
    // satisfy or break the next slot's checks.
    boxes_.clear();
    box_answer_ = QMessageBox::Ok;
    opened_.clear();
    open_answer_ = true;
    temp_ = std::make_unique<TempDir>();
    // The source root's name is not ASCII: the path box hands over UTF-8.
    root_ = temp_->path() + "/\xC3\x89t\xC3\xA9";
    // The same directory name with each accented letter as a single byte, as the engine writes
    // paths into the information file; JournalOfOneRun() builds its expected lines from it.
    engine_root_ = temp_->path() + "/\xC9t\xE9";
    project_ = root_ + "/site.mvf";
    // The default template: the expected page shows its generator marker replaced by the program
    // name and version, and its other marker by the language name, fr, in out/<root>/index_fr.htm.
    temp_->Write("\xC3\x89t\xC3\xA9/index123.htm", "<p>$$GENERATOR$$ \xA3$\xA3</p>\r\n");
  }
  void cleanup() {
    // The program goes first, closing its windows and the engine, and only then is the temporary
    // directory with everything the runs wrote removed.
    program_.reset();
    temp_.reset();
  }

  void runFromGenFillsTheBarAndShowsTheFinalMessage() {
    WriteProject(false);
    MakeProgram();
    program_->Start();
    // Label2 of the main window is filled from the front end's credit line when the program is
    // built, before any run.
    QCOMPARE(MainLabel("Label2")->text(), QString("Morvane " MORVANE_VERSION));
    Run();

    QVERIFY(program_->progress_window().isVisible());
    QCOMPARE(Bar()->value(), 1100);
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2)."));
    QCOMPARE(temp_->Read("out/\xC3\x89t\xC3\xA9/index_fr.htm"),
             std::string("<p>Morvane " MORVANE_VERSION " fr</p>\r\n"));
    QVERIFY(boxes_.empty());
    QVERIFY(program_->main_window().isVisible());
    // A run started from the button leaves the program going; only the command-line start, or a
    // window's closing, takes an end.
    QVERIFY(!program_->front_end().end_requested());
  }

  // Key 0 stands for the progress window's close box.
  void closingTheProgressWindowAfterARunLogsAndEnds_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
    QTest::newRow("close box") << 0;
  }
  // After a finished run the progress window shows the final status; closing it by any of the four
  // means logs an interruption line both in the status and at the end of the journal, then ends
  // the program.
  void closingTheProgressWindowAfterARunLogsAndEnds() {
    QFETCH(int, key);
    WriteProject(true);
    MakeProgram();
    Run();
    if (key == 0) {
      program_->progress_window().close();
    } else {
      QTest::keyClick(&program_->progress_window(), Qt::Key(key));
    }
    QVERIFY(!program_->progress_window().isVisible());
    // Windows-1252 bytes: the journal keeps them raw, while the label is compared after converting
    // them to UTF-8.
    const std::string interruption =
        "<INF> Interruption demand\xE9"
        "e. 4 fichiers copi\xE9s ou trait\xE9s sur les 2 au total.";
    QCOMPARE(Status(), QString::fromStdString(Cp1252ToUtf8(interruption)));
    std::vector<std::string> lines = JournalOfOneRun();
    lines.push_back(interruption);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(lines));
    // The close has already asked for the end, so the loop returns 0 at once; the guard's -1 would
    // mean it never came.
    QCOMPARE(RunEventLoopUntilEnd(), 0);
  }

  // An end asked for in the middle of a run waits for the run to finish.
  void closingAWindowDuringARunLetsTheRunFinish_data() {
    QTest::addColumn<bool>("progress_window");
    QTest::addColumn<bool>("command_line");
    QTest::newRow("progress window, Gen") << true << false;
    QTest::newRow("progress window, command line") << true << true;
    QTest::newRow("main window, Gen") << false << false;
  }
  void closingAWindowDuringARunLetsTheRunFinish() {
    QFETCH(bool, progress_window);
    QFETCH(bool, command_line);
    WriteProject(true);
    MakeProgram(command_line ? QString::fromStdString(project_) : QString());
    bool closed = false;
    bool ended_during_run = false;
    // The hook runs while the run is under way; once processed_count reaches 1 it presses Escape
    // in the chosen window, and `closed` makes sure it does so only once.
    program_->front_end().on_pump = [&] {
      // Remembers whether ended() was ever true while the run was still pumping, which must never
      // happen.
      ended_during_run = ended_during_run || program_->front_end().ended();
      if (closed || program_->engine().state.processed_count != 1) return;
      closed = true;
      QWidget* window = progress_window ? static_cast<QWidget*>(&program_->progress_window())
                                        : static_cast<QWidget*>(&program_->main_window());
      QTest::keyClick(window, Qt::Key_Escape);
    };
    if (command_line) {
      QCOMPARE(RunEventLoopUntilEnd([this] { return program_->Exec(); }), 0);
    } else {
      Run();
    }
    QVERIFY(closed);
    QVERIFY(!ended_during_run);
    // Only the window that was closed is hidden: closing the main window leaves the progress
    // window showing the finished run.
    QCOMPARE(program_->progress_window().isVisible(), !progress_window);
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2)."));
    std::vector<std::string> lines = JournalOfOneRun();
    if (progress_window) {
      // Closing the progress window logs its interruption line while the count is still 1, so it
      // lands after the creation line and the first two processed lines; the run then goes on and
      // writes the rest.
      lines.insert(lines.begin() + 3,
                   "<INF> Interruption demand\xE9"
                   "e. 1 fichiers copi\xE9s ou trait\xE9s sur les 2 "
                   "au total.");
    }
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(lines));
    // The end, taken during the run, came as the run returned.
    QVERIFY(program_->front_end().ended());
  }

  void anInterruptionThatCannotBeLoggedKeepsTheWindowOpen() {
    WriteProject(true);
    MakeProgram();
    Run();
    // With the journal gone, LogInterruption fails with "Fichier introuvable", CloseProgressWindow
    // returns false, and the window has to stay open.
    std::remove((*temp_ / "out/journal.txt").c_str());
    QTest::keyClick(&program_->progress_window(), Qt::Key_Escape);
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text, QString("erreur dans %1/out/journal.txt :\nFichier introuvable.")
                                 .arg(QString::fromStdString(temp_->path())));
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(program_->progress_window().isVisible());
    // Lets any end request queued by the close be handled before checking that none was made.
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
  }

  // "Ouvrir le site" opens the page of the first language in the source
  // root's mirror, or the mirror itself when there is no such page.
  void aRunThatReachedItsEndOffersItsSite_data() {
    QTest::addColumn<QString>("page_template");
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("opened");
    QTest::newRow("index page") << "index123.htm"
                                << "LAN    fr:_fr\r\n"
                                << "out/\u00C9t\u00E9/index_fr.htm";
    QTest::newRow("index page of the first language") << "index123.htm"
                                                      << "LAN    en:_en\r\nLAN    fr:_fr\r\n"
                                                      << "out/\u00C9t\u00E9/index_en.htm";
    // No template named index, so no index page is written and the mirror directory itself is
    // offered.
    QTest::newRow("no index page") << "news123.htm"
                                   << "LAN    fr:_fr\r\n"
                                   << "out/\u00C9t\u00E9";
  }
  void aRunThatReachedItsEndOffersItsSite() {
    QFETCH(QString, page_template);
    QFETCH(QString, languages);
    QFETCH(QString, opened);
    // The default template is removed so that only the row's template decides whether an index
    // page exists.
    std::remove((*temp_ / "\xC3\x89t\xC3\xA9/index123.htm").c_str());
    temp_->Write("\xC3\x89t\xC3\xA9/" + page_template.toStdString(), "<p></p>\r\n");
    WriteProject(false, languages.toStdString());
    MakeProgram();
    QAction* open_site = OpenSite();
    QVERIFY(open_site != nullptr);
    QCOMPARE(open_site->text(), QString("Ouvrir le site"));
    // Nothing is offered before a run has built a site.
    QVERIFY(!open_site->isEnabled());
    Run();

    QVERIFY(boxes_.empty());
    QVERIFY(open_site->isEnabled());
    // The action lives on the progress window with an actions context menu, so it is reached by
    // right-click and, as the test shows below, by Ctrl+O.
    QCOMPARE(program_->progress_window().contextMenuPolicy(), Qt::ActionsContextMenu);
    QVERIFY(program_->progress_window().actions().contains(open_site));
    open_site->trigger();
    // Expected URL built from the on-disk UTF-8 path, while BuiltSiteUrl decodes the engine's
    // native path; the comparison checks that both give the same local file.
    const QUrl site = QUrl::fromLocalFile(QString::fromStdString(temp_->path()) + "/" + opened);
    QCOMPARE(opened_, QList<QUrl>({site}));
    QTest::keyClick(&program_->progress_window(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(opened_, QList<QUrl>({site, site}));
    // The window shows what it showed, and the program goes on.
    QCOMPARE(Status(), QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou "
                               "trait\u00E9s (sur 2)."));
    QVERIFY(boxes_.empty());
    QVERIFY(program_->progress_window().isVisible());
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
  }

  // A run withdraws the site of the run before it, and one that fails does
  // not offer its own.
  void aFailedRunOffersNoSite() {
    WriteProject(false);
    MakeProgram();
    Run();
    QAction* open_site = OpenSite();
    QVERIFY(open_site->isEnabled());
    bool offered_during_run = false;
    // Records whether the action was enabled at any point during the second run, which would mean
    // the first run's site was not withdrawn when that run began.
    program_->front_end().on_pump = [&] {
      offered_during_run = offered_during_run || open_site->isEnabled();
    };
    temp_->Write("\xC3\x89t\xC3\xA9/site.mvf",
                 "CIB    " + temp_->path() + "/out\r\nMAP    deux\r\n");
    Run();
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QVERIFY(!offered_during_run);
    QVERIFY(!open_site->isEnabled());
    // Triggering a disabled action and pressing its shortcut must reach no open_url call.
    open_site->trigger();
    QTest::keyClick(&program_->progress_window(), Qt::Key_O, Qt::ControlModifier);
    QVERIFY(opened_.isEmpty());
  }

  void aSiteThatCannotBeOpenedIsReported() {
    WriteProject(false);
    MakeProgram();
    Run();
    // The open_url hook now reports failure, so the offered callback falls back to its warning
    // box.
    open_answer_ = false;
    OpenSite()->trigger();
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text,
             QString("Le site \u00AB %1/out/\u00C9t\u00E9/index_fr.htm \u00BB n'a pas pu "
                     "\u00EAtre ouvert.")
                 .arg(QString::fromStdString(temp_->path())));
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The site stays on offer after a failed open, so it can be tried again.
    QVERIFY(OpenSite()->isEnabled());
  }

  void quittingTheMainWindowEndsWithoutALogLine_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Quitter") << "Quitter";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
  }
  void quittingTheMainWindowEndsWithoutALogLine() {
    QFETCH(QString, how);
    WriteProject(true);
    MakeProgram();
    program_->Start();
    Run();
    if (how == "Quitter") {
      QTest::mouseClick(MainButton("Button3"), Qt::LeftButton);
    } else if (how == "Esc") {
      QTest::keyClick(&program_->main_window(), Qt::Key_Escape);
    } else {
      program_->main_window().close();
    }
    // The end is requested but the main window is not closed at once, since the program never
    // quits because a window closed.
    QVERIFY(program_->main_window().isVisible());
    QCOMPARE(RunEventLoopUntilEnd(), 0);
    // Unlike closing the progress window, quitting from the main window adds no interruption line
    // to the journal.
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
  }

  void aCommandLineStartMakesOneRunAndEnds() {
    WriteProject(true);
    MakeProgram(QString::fromStdString(project_));
    ShowCounter main_window_shows;
    ShowCounter progress_window_shows;
    program_->main_window().installEventFilter(&main_window_shows);
    program_->progress_window().installEventFilter(&progress_window_shows);
    // Exec() runs the project given on the command line during Start(); that run takes the end, so
    // Exec returns 0 and the guard never fires.
    QCOMPARE(RunEventLoopUntilEnd([this] { return program_->Exec(); }), 0);
    // The main window is never shown on a successful command-line run; only the progress window
    // appears, once.
    QCOMPARE(main_window_shows.shows, 0);
    QCOMPARE(progress_window_shows.shows, 1);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
    QVERIFY(boxes_.empty());
  }

  void aFailedCommandLineRunLeavesTheMainWindowOpen() {
    const QString absent = QString::fromStdString(root_ + "/absent.mvf");
    WriteProject(false);
    MakeProgram(absent);
    program_->Start();
    QCOMPARE(boxes_.size(), size_t{1});
    // The error box shows the absent path and its text, and the main window then shows with that
    // path in its path box, so the user can correct and retry.
    QCOMPARE(boxes_[0].text, QString("erreur dans %1 :\nFichier introuvable.").arg(absent));
    QVERIFY(program_->main_window().isVisible());
    QCOMPARE(program_->main_window().findChild<QLineEdit*>("Edit1")->text(), absent);
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
  }

  void aSecondGenDuringARunIsRefused() {
    WriteProject(true);
    MakeProgram();
    int clicks = 0;
    program_->front_end().on_pump = [&] {
      // On the fourth pump of the run the test clicks Gen again; that nested run has to be refused
      // without a box or a second set of journal lines.
      if (clicks++ == 3) QTest::mouseClick(MainButton("Button2"), Qt::LeftButton);
    };
    Run();
    // Proves the nested click was actually made during the run.
    QVERIFY(clicks > 3);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
    QVERIFY(boxes_.empty());
  }

  // The box says where the error happened, on a line above its text: the
  // file below the source root, and its line when there is one.
  void errorsEndTheRunInTheErrorBox_data() {
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("text");
    // Project file never written, so the error is on site.mvf itself with no line number.
    QTest::newRow("no project file") << QByteArray() << "site.mvf"
                                     << "Fichier introuvable.";
    QTest::newRow("map depth not a number")
        << QByteArray("CIB    @/out\r\nMAP    deux\r\n") << "site.mvf, ligne 2"
        << "'deux' n'est pas une valeur enti\u00E8re correcte.";
    QTest::newRow("information file in a missing directory")
        << QByteArray("CIB    @/missing\r\nINF    journal.txt\r\n") << "site.mvf, ligne 2"
        << "Nom de fichier incorrect.";
    // The template pulls in MENU, mapped to menu.inc, which does not exist; the box names that
    // file under the source root with no line.
    QTest::newRow("a template including a missing file")
        << QByteArray("CIB    @/out\r\nTRT    .htm\r\nLAN    fr:_fr\r\nINC    MENU=menu.inc\r\n")
        << "menu.inc"
        << "Fichier introuvable.";
  }
  void errorsEndTheRunInTheErrorBox() {
    QFETCH(QByteArray, project);
    QFETCH(QString, place);
    QFETCH(QString, text);
    // A template whose second line includes MENU, used only by the last row.
    temp_->Write("\xC3\x89t\xC3\xA9/index123.htm", "<p>\r\n$$INC:MENU$$\r\n");
    if (!project.isEmpty()) {
      // Each "@" in the row's project text becomes the temporary directory's path, so the target
      // lies inside it.
      temp_->Write("\xC3\x89t\xC3\xA9/site.mvf",
                   QString::fromLatin1(project)
                       .replace("@", QString::fromStdString(temp_->path()))
                       .toStdString());
    }
    MakeProgram();
    program_->Start();
    program_->main_window().findChild<QLineEdit*>("Edit1")->setText(
        QString::fromStdString(project_));
    QTest::mouseClick(MainButton("Button2"), Qt::LeftButton);
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text,
             QString("erreur dans %1/%2 :\n%3").arg(QString::fromStdString(root_), place, text));
    // The error box has only OK, and after it the program keeps going with the main window
    // showing.
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The program goes on.
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
    QVERIFY(program_->main_window().isVisible());
  }

  void anInformationFileBeforeTheTargetShowsAnInformationBox() {
    // INF comes before CIB: the engine warns with an information box but still runs the site.
    temp_->Write("\xC3\x89t\xC3\xA9/site.mvf", "INF    journal.txt\r\nCIB    " + temp_->path() +
                                                   "/out\r\nTRT    .htm\r\nLAN    fr:_fr\r\n");
    MakeProgram();
    Run();
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Information);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text,
             QString("<ERR> Il faut d'abord initialiser le champs \"CIB\" avant le champs \"INF\". "
                     "Comme ce n'est pas le cas avec votre fichier \"MVF\", le fichier INF ne sera "
                     "pas cr\u00E9\u00E9."));
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2)."));
    // The run finished, yet no information file was written in out.
    QCOMPARE(temp_->Read("out/journal.txt"), std::string("<missing>"));
  }

  void theReplaceQuestionDecidesTheCopy() {
    WriteProject(false);
    MakeProgram();
    Run();
    // The target copy now differs from its source in bytes and time.
    const std::string target = temp_->Write("out/\xC3\x89t\xC3\xA9/site.mvf", "old");
    // An old timestamp on both access and modification times, so the copy differs from its source
    // in time as well as in bytes.
    const utimbuf long_ago{1000000000, 1000000000};
    QCOMPARE(utime(target.c_str(), &long_ago), 0);

    // No keeps the old copy.
    box_answer_ = QMessageBox::No;
    Run();
    // The map files, written anew by every run, may be asked about too.
    std::erase_if(boxes_, [](const ShownBox& box) { return !box.text.contains("site.mvf"); });
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Question);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text, QString("Le fichier \u00AB %1 \u00BB existe d\u00E9j\u00E0.\n\n"
                                     "Voulez-vous le remplacer ?")
                                 .arg(QString::fromStdString(target)));
    QCOMPARE(boxes_[0].buttons,
             QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(boxes_[0].button_texts, QStringList({"&Oui", "Oui pour &tout", "&Non", "Annuler"}));
    QCOMPARE(TempDir::ReadFile(target), std::string("old"));

    // Yes replaces the copy, which then holds the project file's bytes.
    box_answer_ = QMessageBox::Yes;
    Run();
    QCOMPARE(TempDir::ReadFile(target), TempDir::ReadFile(project_));
  }

  void replaceAnswers_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::newRow("Oui") << int(QMessageBox::Yes) << int(ReplaceAnswer::kYes);
    QTest::newRow("Oui pour tout") << int(QMessageBox::YesToAll) << int(ReplaceAnswer::kYesToAll);
    QTest::newRow("Non") << int(QMessageBox::No) << int(ReplaceAnswer::kNo);
    QTest::newRow("Annuler") << int(QMessageBox::Cancel) << int(ReplaceAnswer::kCancel);
    // A box closed without any button counts as Cancel.
    QTest::newRow("closed without a button")
        << int(QMessageBox::NoButton) << int(ReplaceAnswer::kCancel);
  }
  void replaceAnswers() {
    QFETCH(int, button);
    QFETCH(int, answer);
    MakeProgram();
    box_answer_ = QMessageBox::StandardButton(button);
    // AskReplace is called directly, without a run, so only the mapping from the box's button to
    // ReplaceAnswer is checked.
    QCOMPARE(int(program_->front_end().AskReplace("/out/a.htm")), answer);
  }

  void qtsOwnTextsAreFrench() {
    MakeProgram();
    QMessageBox box(QMessageBox::Critical, "BV Morvane", "x",
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Building the program installs Qt's French translations, so even a box made outside the
    // program shows its standard buttons in French.
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString("Annuler"));
    auto* dialog = program_->main_window().findChild<QFileDialog*>("OpenDialog1");
    // Qt's own dialog, not the platform's, so its buttons exist as child widgets carrying Qt's
    // translated texts.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QStringList buttons;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
      buttons << button->text();
    QVERIFY2(buttons.contains("&Ouvrir"), qPrintable(buttons.join(", ")));
  }

  void theWindowsHaveTheProgramsIcon() {
    MakeProgram();
    const QIcon icon = program_->main_window().windowIcon();
    QVERIFY(!icon.isNull());
    // Drawn at every size that a desktop asks for, also without SVG.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      const QString png = QString(":/icons/hicolor/%1x%1/morvane.png").arg(size);
      // Each PNG resource has exactly its nominal size, so the icon has a drawing for each size
      // without SVG.
      QVERIFY2(QPixmap(png).size() == QSize(size, size), qPrintable(png));
      QCOMPARE(icon.pixmap(QSize(size, size)).size(), QSize(size, size));
    }
    // A matching cache key shows that both windows use the one application icon set in the
    // constructor.
    QCOMPARE(program_->progress_window().windowIcon().cacheKey(), icon.cacheKey());
  }

  // A UTF-8 project in a directory whose name has no Windows-1252 form: the
  // path box, the status line, the information file and the boxes, with its
  // warnings shown once the run is over.
  void aUtf8ProjectRunsEndToEnd() {
    const std::string lodz =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA";
    const std::string root = temp_->path() + "/" + lodz;
    // Creates the out directory so that the information file can be written into it.
    temp_->Write("out/.keep", "");
    temp_->Write(lodz + "/site.mvf", "ENC    utf-8\r\nCIB    " + temp_->path() +
                                         "/out\r\nINF    journal.txt\r\nTRT    .htm\r\n"
                                         "LAN    fr:_fr\r\n");
    temp_->Write(lodz + "/bad000.htm", "<p>ok</p>\r\n<p>caf\xE9</p>\r\n");
    temp_->Write(lodz + "/index000.htm", "<p>" + lodz + " \xC2\xA3$\xC2\xA3</p>\r\n");
    MakeProgram({"morvane"});
    program_->Start();
    std::size_t boxes_during_run = 0;
    // Adds up the number of boxes seen at each pump; it must stay 0, because warnings are shown
    // only after the run.
    program_->front_end().on_pump = [&] { boxes_during_run += boxes_.size(); };
    // The project now lies under the new directory, and Run() types this path into the path box.
    project_ = root + "/site.mvf";
    Run();

    QCOMPARE(program_->main_window().findChild<QLineEdit*>("Edit1")->text(),
             QString::fromStdString(project_));
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 5 fichiers copi\u00E9s ou trait\u00E9s (sur 3)."));
    QCOMPARE(temp_->Read("out/" + lodz + "/index_fr.htm"), "<p>" + lodz + " fr</p>\r\n");
    // In a UTF-8 project the journal is in UTF-8 too, paths and accented status text included.
    QCOMPARE(temp_->Read("out/journal.txt"),
             Lines({"Cr\xC3\xA9"
                    "ation du fichier INF : 11/14/23 22:13:20",
                    "<TRT> " + root + "/bad000.htm", "<TRT> " + root + "/index000.htm",
                    "<TRT> " + root + "/bad000.htm", "<TRT> " + root + "/index000.htm",
                    "<CPY> " + root + "/map1.inc", "<CPY> " + root + "/map2.inc",
                    "<CPY> " + root + "/site.mvf",
                    "<INF> Et voil\xC3\xA0! 5 fichiers copi\xC3\xA9s ou trait\xC3\xA9s (sur 3)."}));
    QCOMPARE(boxes_during_run, size_t{0});
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text,
             QString::fromStdString(root + "/bad000.htm:2: n'est pas de l'UTF-8 valide, alors "
                                           "que le projet est en UTF-8"));

    // An error that ends a run comes first, then the run's warnings.
    program_->front_end().on_pump = nullptr;
    temp_->Write(lodz + "/site.mvf", "Rem    caf\xE9\r\nENC    " + lodz + "\r\nENC    utf-8\r\n");
    Run();
    // The error box comes first and the warning second, both after the run has stopped.
    QCOMPARE(boxes_.size(), size_t{2});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    // The location line and the text, both in the run's encoding.
    QCOMPARE(boxes_[0].text, QString::fromStdString("erreur dans " + root +
                                                    "/site.mvf, ligne 2 :\nEncodage inconnu : \"" +
                                                    lodz + "\" (utf-8 ou windows-1252)"));
    QCOMPARE(boxes_[1].icon, QMessageBox::Warning);
    QCOMPARE(boxes_[1].text,
             QString::fromStdString(root + "/site.mvf:1: n'est pas de l'UTF-8 valide, alors "
                                           "que le projet est en UTF-8"));
  }

  void aFailedCopyIsReportedInAWarningBox() {
    MakeProgram();
    // Called directly with a Windows-1252 path and reason; the box shows both in UTF-8 and ends
    // the reason with a period.
    program_->front_end().ReportCopyError("/site/\xE9t\xE9.png", "Acc\xE8s au fichier refus\xE9");
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Warning);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text,
             QString("Le fichier \u00AB /site/\u00E9t\u00E9.png \u00BB n'a pas "
                     "\u00E9t\u00E9 copi\u00E9 : Acc\u00E8s au fichier refus\u00E9."));
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

 private:
  void MakeProgram(const QString& project_argument = QString()) {
    ModalHooks hooks;
    // Every box goes through this hook: it records what the box shows and returns the answer the
    // test has set, in place of a modal loop.
    hooks.run_box = [this](QMessageBox& box) {
      ShownBox shown{box.icon(), box.windowTitle(), box.text(), box.standardButtons(), {}};
      // Queried in the order of the standard buttons' values, which gives button_texts its
      // documented order.
      for (QMessageBox::StandardButton b :
           {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No,
            QMessageBox::Cancel}) {
        if (QAbstractButton* button = box.button(b)) shown.button_texts << button->text();
      }
      boxes_.push_back(shown);
      return box_answer_;
    };
    // Any file dialog is treated as cancelled at once.
    hooks.run_file_dialog = [](QFileDialog&) { return std::nullopt; };
    // Records each URL the program asks to open and reports success or failure as open_answer_
    // says.
    hooks.open_url = [this](const QUrl& url) {
      opened_.push_back(url);
      return open_answer_;
    };
    program_ = std::make_unique<DesktopProgram>(project_argument, hooks);
  }

  // A project with a target, templates ending in ".htm", one language (or
  // the `languages` lines given) and, if asked, an information file (its
  // directory made beforehand).
  void WriteProject(bool with_information_file,
                    const std::string& languages = "LAN    fr:_fr\r\n") {
    std::string project = "CIB    " + temp_->path() + "/out\r\n";
    if (with_information_file) {
      project += "INF    journal.txt\r\n";
      // The information file's directory has to exist beforehand, so a placeholder file creates
      // it.
      temp_->Write("out/.keep", "");
    }
    project += "TRT    .htm\r\n" + languages;
    temp_->Write("\xC3\x89t\xC3\xA9/site.mvf", project);
  }

  // A run from "Gen !" on the project, typed into the path box.
  void Run() {
    // Cleared before each run, so the boxes checked afterwards are that run's only.
    boxes_.clear();
    program_->main_window().findChild<QLineEdit*>("Edit1")->setText(
        QString::fromStdString(project_));
    QTest::mouseClick(MainButton("Button2"), Qt::LeftButton);
  }

  // The information file of one run on the project, in order.
  std::vector<std::string> JournalOfOneRun() const {
    const std::string& root = engine_root_;
    return {
        "Cr\xE9"
        "ation du fichier INF : 11/14/23 22:13:20",
        "<TRT> " + root + "/index123.htm",
        "<TRT> " + root + "/index123.htm",
        "<CPY> " + root + "/map1.inc",
        "<CPY> " + root + "/map2.inc",
        "<CPY> " + root + "/site.mvf",
        "<INF> Et voil\xE0! 4 fichiers copi\xE9s ou trait\xE9s (sur 2)."};
  }

  QPushButton* MainButton(const char* name) {
    return program_->main_window().findChild<QPushButton*>(name);
  }
  QLabel* MainLabel(const char* name) { return program_->main_window().findChild<QLabel*>(name); }
  QProgressBar* Bar() {
    return program_->progress_window().findChild<QProgressBar*>("ProgressBar1");
  }
  // The status line of the progress window; the main window has its own Label2, which MainLabel
  // finds.
  QString Status() { return program_->progress_window().findChild<QLabel*>("Label2")->text(); }
  // The "Ouvrir le site" action, found by its object name on the progress window.
  QAction* OpenSite() { return program_->progress_window().findChild<QAction*>("OpenSiteAction"); }

  std::unique_ptr<TempDir> temp_;
  std::string root_;         // the source root on disk (UTF-8)
  std::string engine_root_;  // the same in the engine's text
  // The project file under root_; aUtf8ProjectRunsEndToEnd points it at another directory part way
  // through.
  std::string project_;
  std::unique_ptr<DesktopProgram> program_;
  std::vector<ShownBox> boxes_;
  // The button each intercepted box returns; OK unless a test sets another.
  QMessageBox::StandardButton box_answer_ = QMessageBox::Ok;
  QList<QUrl> opened_;  // the URLs the program asked the browser to open
  // What the open_url hook reports; false makes the program show its warning that the site could
  // not be opened.
  bool open_answer_ = true;
};

// Registration happens during static initialization, before any test runs; the factory makes a new
// test object each time it is called.
const bool registered = testing::RegisterGuiTest(
    "DesktopProgramTest", [] { return std::make_unique<DesktopProgramTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "desktop_program_gui_test.moc"
