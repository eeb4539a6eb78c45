// The desktop program's command line: its options, and the program itself
// answering them in a separate process, without a window or a run.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/desktop_program.h"
#include "version.h"

namespace morvane::gui::testing {
// Adds a named factory of test objects to the list of GUI tests; the `registered` constant below
// calls it during static initialisation.
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

using Action = DesktopArguments::Action;

// Checks the desktop program's options twice: the parser in this process, and the built program
// started as a child process that must answer and exit by itself.
class CommandLineTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the arguments without the program name, the expected action as an int, the
  // project path and the error text.
  void argumentsAreRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("error");
    const int start = int(Action::kStart);
    QTest::newRow("nothing") << QStringList{} << start << ""
                             << "";
    QTest::newRow("a project") << QStringList{"/s/a b.mvf"} << start << "/s/a b.mvf"
                               << "";
    // Only the first path is kept; the other arguments are dropped without an error.
    QTest::newRow("further arguments are ignored")
        << QStringList{"a.mvf", "b.mvf", "c"} << start << "a.mvf"
        << "";
    QTest::newRow("--help") << QStringList{"--help"} << int(Action::kHelp) << ""
                            << "";
    // -h after a path still asks for the help and keeps the path already read.
    QTest::newRow("-h after a project")
        << QStringList{"a.mvf", "-h"} << int(Action::kHelp) << "a.mvf"
        << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(Action::kVersion) << ""
                               << "";
    QTest::newRow("-V") << QStringList{"-V"} << int(Action::kVersion) << ""
                        << "";
    QTest::newRow("an unknown option")
        << QStringList{"--bogus", "a.mvf"} << int(Action::kUsageError) << ""
        << "option inconnue : --bogus";
    // After "--", even "--version" is read as a project path.
    QTest::newRow("a dash path after --") << QStringList{"--", "--version"} << start << "--version"
                                          << "";
    QTest::newRow("a lone dash is a path") << QStringList{"-"} << start << "-"
                                           << "";
  }
  void argumentsAreRead() {
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, project);
    QFETCH(QString, error);
    // The parser is handed the list the way QCoreApplication::arguments() holds it, with the
    // program name first.
    arguments.prepend("morvane");
    const DesktopArguments parsed = ParseDesktopArguments(arguments);
    // The action is compared as an int because the data column holds an int.
    QCOMPARE(int(parsed.action), action);
    QCOMPARE(parsed.project, project);
    QCOMPARE(parsed.error, error);
  }

  // The program in an empty folder: an option taken for a project would
  // start a run there, and its error box would never close.
  void theProgramAnswersWithoutARun_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << "morvane (Morvane) " MORVANE_VERSION "\n"
                               << "";
    // Qt's own "-platform offscreen" comes before -V, and the version is still printed with status
    // 0.
    QTest::newRow("-V after a Qt option") << QStringList{"-platform", "offscreen", "-V"} << 0
                                          << "morvane (Morvane) " MORVANE_VERSION "\n"
                                          << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage : morvane [--] [PROJET.mvf]\n"
                            << "";
    QTest::newRow("an unknown option")
        << QStringList{"--bogus"} << 2 << ""
        << "morvane: option inconnue : --bogus\n"
           "Usage : morvane [--] [PROJET.mvf] (--help pour l'aide)\n";
  }
  void theProgramAnswersWithoutARun() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The child runs in an empty temporary folder; the check at the end proves it wrote nothing
    // there.
    QTemporaryDir folder;
    QTemporaryDir runtime;  // Qt's runtime folder, kept out of the one looked at
    QVERIFY(folder.isValid() && runtime.isValid());
    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the child start without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    program.setProcessEnvironment(environment);
    program.start(MORVANE_GUI_PATH, arguments);
    // A child that opened a window or started a run would not exit. After 20 seconds it is killed
    // and the test fails instead of hanging.
    if (!program.waitForFinished(20000)) {
      program.kill();
      program.waitForFinished();
      QFAIL("the program did not end by itself");
    }
    // NormalExit rules out a crash before the exit code is compared.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QString shown = QString::fromUtf8(program.readAllStandardOutput());
    // The help's first line, the whole of the other outputs.
    if (out.isEmpty()) {
      QCOMPARE(shown, QString());
    } else {
      // Only the first line of the help is checked, through `startsWith`.
      QVERIFY2(shown.startsWith(out), qPrintable(shown));
    }
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), err);
    // The working folder must still be empty, showing that no run took an option for a project
    // there.
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
  }
};

// Registration happens when this constant is initialised at program start; its value is not read
// anywhere else.
const bool registered =
    testing::RegisterGuiTest("CommandLineTest", [] { return std::make_unique<CommandLineTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "command_line_gui_test.moc"
