#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "app/main_window.h"

namespace morvane::gui::testing {
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    runs_ = 0;
    end_requests_ = 0;
    dialogs_ = 0;
    run_succeeds_ = true;
    chosen_file_.reset();
    form_ = std::make_unique<MainWindow>(
        "Morvane 9.8.7", MainWindowActions{[this] {
                                             ++runs_;
                                             return run_succeeds_;
                                           },
                                           [this] { ++end_requests_; },
                                           [this](QFileDialog& dialog) {
                                             ++dialogs_;
                                             filters_ = dialog.nameFilters();
                                             selected_filter_ = dialog.selectedNameFilter();
                                             return chosen_file_;
                                           }});
  }
  void cleanup() { form_.reset(); }

  void hasItsCaptionFrameAndPlace() {
    QCOMPARE(form_->objectName(), QString("Form1"));
    QCOMPARE(form_->windowTitle(), QString("BV Morvane"));
    QCOMPARE(form_->windowType(), Qt::Window);
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->minimumSize(), QSize(507, 105));
    QCOMPARE(form_->maximumSize(), QSize(507, 105));
    QCOMPARE(form_->pos(), QPoint(179, 79));
    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 11);
  }

  void holdsItsComponents_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("bounds");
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
    QVERIFY(form_->findChild<QPushButton*>("Button2")->font().bold());
    QVERIFY(!form_->findChild<QPushButton*>("Button1")->font().bold());
  }

  void showsTheCreditLineBelowThePathBox() {
    auto* credit = form_->findChild<QLabel*>("Label2");
    QCOMPARE(credit->text(), QString("Morvane 9.8.7"));
    QCOMPARE(credit->pos(), QPoint(8, 90));
    QVERIFY(credit->font().pixelSize() < 11);
  }

  void genHasTheFocusAndTabFollowsTheTabOrder() {
    form_->ShowAtStartUp(QString());
    form_->activateWindow();
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), form_.get());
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

    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(dialogs_, 1);
    QCOMPARE(path->text(), QString("typed.mvf"));

    chosen_file_ = "/home/\u00E9t\u00E9/site.mvf";
    QTest::mouseClick(browse, Qt::LeftButton);
    QCOMPARE(path->text(), QString("/home/\u00E9t\u00E9/site.mvf"));

    // The second choice lists every file, names without a dot included.
    QCOMPARE(filters_, QStringList({"Fichiers Morvane (*.mvf)", "Tous fichiers (*)"}));
    QCOMPARE(selected_filter_, QString("Fichiers Morvane (*.mvf)"));
    QCOMPARE(form_->findChild<QFileDialog*>("OpenDialog1")->parent(), form_.get());
  }

  void buttonsCallTheirHandlers() {
    QTest::mouseClick(form_->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(runs_, 1);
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
    MainWindow form("Morvane", MainWindowActions{[&] {
                                                   visible_during_run = form.isVisible();
                                                   path_during_run = form.ProjectPath();
                                                   return true;
                                                 },
                                                 [] {}, [](QFileDialog&) { return std::nullopt; }});
    form.ShowAtStartUp("/x/site.mvf");
    QVERIFY(!visible_during_run);
    QCOMPARE(path_during_run, QString("/x/site.mvf"));
  }

 private:
  std::unique_ptr<MainWindow> form_;
  int runs_ = 0;
  int end_requests_ = 0;
  int dialogs_ = 0;
  bool run_succeeds_ = true;
  std::optional<QString> chosen_file_;
  QStringList filters_;
  QString selected_filter_;
};

const bool registered =
    testing::RegisterGuiTest("MainWindowTest", [] { return std::make_unique<MainWindowTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "main_window_gui_test.moc"
