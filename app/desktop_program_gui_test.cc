// The whole desktop program on a small site in a temporary directory: runs
// from "Gen !" and from the command line, the progress window's closings, the
// end of the program and the message boxes. Boxes and the file dialog get
// preset answers, so no modal loop opens.

#include <utime.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_front_end.h"
#include "base/encoding.h"
#include "tests/temp_dir.h"
#include "version.h"

namespace morvane::gui::testing {
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

using morvane::testing::TempDir;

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
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

// Runs the event loop until the program ends it; -1 when it never does.
int RunEventLoopUntilEnd(const std::function<int()>& exec = [] { return QApplication::exec(); }) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(20000);
  return exec();
}

// The engine's text of the information file: Windows-1252, CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

class DesktopProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    boxes_.clear();
    box_answer_ = QMessageBox::Ok;
    temp_ = std::make_unique<TempDir>();
    // The source root's name is not ASCII: the path box hands over UTF-8.
    root_ = temp_->path() + "/\xC3\x89t\xC3\xA9";
    engine_root_ = temp_->path() + "/\xC9t\xE9";
    project_ = root_ + "/site.mvf";
    temp_->Write("\xC3\x89t\xC3\xA9/index123.htm", "<p>$$GENERATOR$$ \xA3$\xA3</p>\r\n");
  }
  void cleanup() {
    program_.reset();
    temp_.reset();
  }

  void runFromGenFillsTheBarAndShowsTheFinalMessage() {
    WriteProject(false);
    MakeProgram({"morvane"});
    program_->Start();
    QCOMPARE(Form1Label("Label2")->text(), QString("Morvane " MORVANE_VERSION));
    Run();

    QVERIFY(program_->form2().isVisible());
    QCOMPARE(Bar()->value(), 1100);
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2)."));
    QCOMPARE(temp_->Read("out/\xC3\x89t\xC3\xA9/index_fr.htm"),
             std::string("<p>Morvane " MORVANE_VERSION " fr</p>\r\n"));
    QVERIFY(boxes_.empty());
    QVERIFY(program_->form1().isVisible());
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
  void closingTheProgressWindowAfterARunLogsAndEnds() {
    QFETCH(int, key);
    WriteProject(true);
    MakeProgram({"morvane"});
    Run();
    if (key == 0) {
      program_->form2().close();
    } else {
      QTest::keyClick(&program_->form2(), Qt::Key(key));
    }
    QVERIFY(!program_->form2().isVisible());
    const std::string interruption =
        "<INF> Interruption demand\xE9"
        "e. 4 fichiers copi\xE9s ou trait\xE9s sur les 2 au total.";
    QCOMPARE(Status(), QString::fromStdString(Cp1252ToUtf8(interruption)));
    std::vector<std::string> lines = JournalOfOneRun();
    lines.push_back(interruption);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(lines));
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
    MakeProgram(command_line ? QStringList{"morvane", QString::fromStdString(project_)}
                             : QStringList{"morvane"});
    bool closed = false;
    bool ended_during_run = false;
    program_->front_end().on_pump = [&] {
      ended_during_run = ended_during_run || program_->front_end().ended();
      if (closed || program_->engine().state.processed_count != 1) return;
      closed = true;
      QWidget* window = progress_window ? static_cast<QWidget*>(&program_->form2())
                                        : static_cast<QWidget*>(&program_->form1());
      QTest::keyClick(window, Qt::Key_Escape);
    };
    if (command_line) {
      QCOMPARE(RunEventLoopUntilEnd([this] { return program_->Exec(); }), 0);
    } else {
      Run();
    }
    QVERIFY(closed);
    QVERIFY(!ended_during_run);
    QCOMPARE(program_->form2().isVisible(), !progress_window);
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2)."));
    std::vector<std::string> lines = JournalOfOneRun();
    if (progress_window) {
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
    MakeProgram({"morvane"});
    Run();
    std::remove((*temp_ / "out/journal.txt").c_str());
    QTest::keyClick(&program_->form2(), Qt::Key_Escape);
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text, QString("Fichier introuvable."));
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(program_->form2().isVisible());
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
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
    MakeProgram({"morvane"});
    program_->Start();
    Run();
    if (how == "Quitter") {
      QTest::mouseClick(Form1Button("Button3"), Qt::LeftButton);
    } else if (how == "Esc") {
      QTest::keyClick(&program_->form1(), Qt::Key_Escape);
    } else {
      program_->form1().close();
    }
    QVERIFY(program_->form1().isVisible());
    QCOMPARE(RunEventLoopUntilEnd(), 0);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
  }

  void aCommandLineStartMakesOneRunAndEnds() {
    WriteProject(true);
    MakeProgram({"morvane", QString::fromStdString(project_)});
    ShowCounter form1_shows;
    ShowCounter form2_shows;
    program_->form1().installEventFilter(&form1_shows);
    program_->form2().installEventFilter(&form2_shows);
    QCOMPARE(RunEventLoopUntilEnd([this] { return program_->Exec(); }), 0);
    QCOMPARE(form1_shows.shows, 0);
    QCOMPARE(form2_shows.shows, 1);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
    QVERIFY(boxes_.empty());
  }

  void aFailedCommandLineRunLeavesTheMainWindowOpen() {
    const QString absent = QString::fromStdString(root_ + "/absent.mvf");
    WriteProject(false);
    MakeProgram({"morvane", absent, "ignored"});
    program_->Start();
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].text, QString("Fichier introuvable."));
    QVERIFY(program_->form1().isVisible());
    QCOMPARE(program_->form1().findChild<QLineEdit*>("Edit1")->text(), absent);
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
  }

  void aSecondGenDuringARunIsRefused() {
    WriteProject(true);
    MakeProgram({"morvane"});
    int clicks = 0;
    program_->front_end().on_pump = [&] {
      if (clicks++ == 3) QTest::mouseClick(Form1Button("Button2"), Qt::LeftButton);
    };
    Run();
    QVERIFY(clicks > 3);
    QCOMPARE(temp_->Read("out/journal.txt"), Lines(JournalOfOneRun()));
    QVERIFY(boxes_.empty());
  }

  void errorsEndTheRunInTheErrorBox_data() {
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("text");
    QTest::newRow("no project file") << QByteArray() << "Fichier introuvable.";
    QTest::newRow("map depth not a number") << QByteArray("CIB    @/out\r\nMAP    deux\r\n")
                                            << "'deux' n'est pas une valeur enti\u00E8re correcte.";
    QTest::newRow("information file in a missing directory")
        << QByteArray("CIB    @/missing\r\nINF    journal.txt\r\n") << "Nom de fichier incorrect.";
  }
  void errorsEndTheRunInTheErrorBox() {
    QFETCH(QByteArray, project);
    QFETCH(QString, text);
    if (!project.isEmpty()) {
      temp_->Write("\xC3\x89t\xC3\xA9/site.mvf",
                   QString::fromLatin1(project)
                       .replace("@", QString::fromStdString(temp_->path()))
                       .toStdString());
    }
    MakeProgram({"morvane"});
    program_->Start();
    program_->form1().findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(project_));
    QTest::mouseClick(Form1Button("Button2"), Qt::LeftButton);
    QCOMPARE(boxes_.size(), size_t{1});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].caption, QString("BV Morvane"));
    QCOMPARE(boxes_[0].text, text);
    QCOMPARE(boxes_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The program goes on.
    QCoreApplication::processEvents();
    QVERIFY(!program_->front_end().end_requested());
    QVERIFY(program_->form1().isVisible());
  }

  void anInformationFileBeforeTheTargetShowsAnInformationBox() {
    temp_->Write("\xC3\x89t\xC3\xA9/site.mvf", "INF    journal.txt\r\nCIB    " + temp_->path() +
                                                   "/out\r\nTRT    .htm\r\nLAN    fr:_fr\r\n");
    MakeProgram({"morvane"});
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
    QCOMPARE(temp_->Read("out/journal.txt"), std::string("<missing>"));
  }

  void theReplaceQuestionDecidesTheCopy() {
    WriteProject(false);
    MakeProgram({"morvane"});
    Run();
    // The target copy now differs from its source in bytes and time.
    const std::string target = temp_->Write("out/\xC3\x89t\xC3\xA9/site.mvf", "old");
    const utimbuf long_ago{1000000000, 1000000000};
    QCOMPARE(utime(target.c_str(), &long_ago), 0);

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
    QTest::newRow("closed without a button")
        << int(QMessageBox::NoButton) << int(ReplaceAnswer::kCancel);
  }
  void replaceAnswers() {
    QFETCH(int, button);
    QFETCH(int, answer);
    MakeProgram({"morvane"});
    box_answer_ = QMessageBox::StandardButton(button);
    QCOMPARE(int(program_->front_end().AskReplace("/out/a.htm")), answer);
  }

  // A UTF-8 project in a directory whose name has no Windows-1252 form: the
  // path box, the status line, the information file and the boxes, with its
  // warnings shown once the run is over.
  void aUtf8ProjectRunsEndToEnd() {
    const std::string lodz =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA";
    const std::string root = temp_->path() + "/" + lodz;
    temp_->Write("out/.keep", "");
    temp_->Write(lodz + "/site.mvf", "ENC    utf-8\r\nCIB    " + temp_->path() +
                                         "/out\r\nINF    journal.txt\r\nTRT    .htm\r\n"
                                         "LAN    fr:_fr\r\n");
    temp_->Write(lodz + "/bad000.htm", "<p>ok</p>\r\n<p>caf\xE9</p>\r\n");
    temp_->Write(lodz + "/index000.htm", "<p>" + lodz + " \xC2\xA3$\xC2\xA3</p>\r\n");
    MakeProgram({"morvane"});
    program_->Start();
    std::size_t boxes_during_run = 0;
    program_->front_end().on_pump = [&] { boxes_during_run += boxes_.size(); };
    project_ = root + "/site.mvf";
    Run();

    QCOMPARE(program_->form1().findChild<QLineEdit*>("Edit1")->text(),
             QString::fromStdString(project_));
    QCOMPARE(Status(),
             QString("<INF> Et voil\u00E0! 5 fichiers copi\u00E9s ou trait\u00E9s (sur 3)."));
    QCOMPARE(temp_->Read("out/" + lodz + "/index_fr.htm"), "<p>" + lodz + " fr</p>\r\n");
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
    QCOMPARE(boxes_.size(), size_t{2});
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes_[0].text,
             QString::fromStdString("Encodage inconnu : \"" + lodz + "\" (utf-8 ou windows-1252)"));
    QCOMPARE(boxes_[1].icon, QMessageBox::Warning);
    QCOMPARE(boxes_[1].text,
             QString::fromStdString(root + "/site.mvf:1: n'est pas de l'UTF-8 valide, alors "
                                           "que le projet est en UTF-8"));
  }

  void aFailedCopyIsReportedInAWarningBox() {
    MakeProgram({"morvane"});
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
  void MakeProgram(const QStringList& arguments) {
    ModalHooks hooks;
    hooks.run_box = [this](QMessageBox& box) {
      ShownBox shown{box.icon(), box.windowTitle(), box.text(), box.standardButtons(), {}};
      for (QMessageBox::StandardButton b :
           {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::YesToAll, QMessageBox::No,
            QMessageBox::Cancel}) {
        if (QAbstractButton* button = box.button(b)) shown.button_texts << button->text();
      }
      boxes_.push_back(shown);
      return box_answer_;
    };
    hooks.run_file_dialog = [](QFileDialog&) { return std::nullopt; };
    program_ = std::make_unique<DesktopProgram>(arguments, hooks);
  }

  // A project with a target, templates ending in ".htm", one language and,
  // if asked, an information file (its directory made beforehand).
  void WriteProject(bool with_information_file) {
    std::string project = "CIB    " + temp_->path() + "/out\r\n";
    if (with_information_file) {
      project += "INF    journal.txt\r\n";
      temp_->Write("out/.keep", "");
    }
    project += "TRT    .htm\r\nLAN    fr:_fr\r\n";
    temp_->Write("\xC3\x89t\xC3\xA9/site.mvf", project);
  }

  // A run from "Gen !" on the project, typed into the path box.
  void Run() {
    boxes_.clear();
    program_->form1().findChild<QLineEdit*>("Edit1")->setText(QString::fromStdString(project_));
    QTest::mouseClick(Form1Button("Button2"), Qt::LeftButton);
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

  QPushButton* Form1Button(const char* name) {
    return program_->form1().findChild<QPushButton*>(name);
  }
  QLabel* Form1Label(const char* name) { return program_->form1().findChild<QLabel*>(name); }
  QProgressBar* Bar() { return program_->form2().findChild<QProgressBar*>("ProgressBar1"); }
  QString Status() { return program_->form2().findChild<QLabel*>("Label2")->text(); }

  std::unique_ptr<TempDir> temp_;
  std::string root_;         // the source root on disk (UTF-8)
  std::string engine_root_;  // the same in the engine's text
  std::string project_;
  std::unique_ptr<DesktopProgram> program_;
  std::vector<ShownBox> boxes_;
  QMessageBox::StandardButton box_answer_ = QMessageBox::Ok;
};

const bool registered = testing::RegisterGuiTest(
    "DesktopProgramTest", [] { return std::make_unique<DesktopProgramTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "desktop_program_gui_test.moc"
