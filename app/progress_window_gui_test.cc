/*
 * Checks ProgressWindow from outside, through its public methods and through child widgets found
 * by object name: layout and fonts, clamping of the bar, the colour's byte order, the verbatim
 * status line, the bar as actually shown on screen, and every way of closing. init builds a fresh
 * hidden window before each test and cleanup destroys it, so no test sees another's state.
 */
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <climits>
#include <memory>

#include "app/progress_window.h"

namespace morvane::gui::testing {
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    closings_ = 0;
    may_close_ = true;
    // The closing action counts each call and answers with may_close_, which tests flip to see the
    // window refuse to close.
    form_ = std::make_unique<ProgressWindow>([this] {
      ++closings_;
      return may_close_;
    });
  }
  void cleanup() { form_.reset(); }

  void isCreatedHiddenWithItsCaptionFrameAndPlace() {
    QVERIFY(!form_->isVisible());
    QCOMPARE(form_->objectName(), QString("Form2"));
    QCOMPARE(form_->windowTitle(), QString("BV Morvane"));
    QCOMPARE(form_->windowType(), Qt::Dialog);
    const Qt::WindowFlags flags = form_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form_->minimumSize(), QSize(504, 56));
    QCOMPARE(form_->maximumSize(), QSize(504, 56));
    QCOMPARE(form_->pos(), QPoint(43, 46));
    QCOMPARE(form_->font().family(), QString("MS Sans Serif"));
    QCOMPARE(form_->font().pixelSize(), 11);
  }

  void holdsItsComponents() {
    auto* heading = form_->findChild<QLabel*>("Label1");
    QVERIFY(heading != nullptr);
    QCOMPARE(heading->text(), QString("Traitement en cours..."));
    QCOMPARE(heading->font().family(), QString("Century Schoolbook"));
    QCOMPARE(heading->font().pixelSize(), 21);
    QVERIFY(heading->font().bold());
    QVERIFY(heading->font().italic());
    QCOMPARE(heading->pos(), QPoint(8, 0));
    // Sizes are checked only from below, since the constructor passes the heading, the status line
    // and the stop button through GrowToFit after setting their laid-out geometry.
    QVERIFY(heading->width() >= 235 && heading->height() >= 25);

    auto* bar = form_->findChild<QProgressBar*>("ProgressBar1");
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->geometry(), QRect(8, 24, 489, 17));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 1100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(!bar->isTextVisible());

    auto* status = form_->findChild<QLabel*>("Label2");
    QVERIFY(status != nullptr);
    QCOMPARE(status->text(), QString("<pas de fichier trait\u00E9 pour le moment...>"));
    QCOMPARE(status->textFormat(), Qt::PlainText);
    QCOMPARE(status->font().family(), QString("Arial Narrow"));
    QCOMPARE(status->font().pixelSize(), 11);
    QCOMPARE(status->pos(), QPoint(8, 40));
    QVERIFY(status->width() >= 163 && status->height() >= 15);

    auto* stop = form_->findChild<QPushButton*>("Button1");
    QVERIFY(stop != nullptr);
    QCOMPARE(stop->text(), QString("&Arr\u00EAter"));
    QVERIFY(stop->isDefault());
    // Alt+A presses it too (through the button's own access key).
    QCOMPARE(stop->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
    QVERIFY(stop->geometry().contains(QRect(432, 0, 65, 25)));
  }

  void showsPositionsOutsideTheScaleAtTheNearerEnd_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("shown");
    QTest::newRow("below") << -5 << 0;
    QTest::newRow("start") << 0 << 0;
    QTest::newRow("middle") << 550 << 550;
    QTest::newRow("end") << 1100 << 1100;
    QTest::newRow("two files beyond the count") << 1102 << 1100;
    QTest::newRow("largest") << INT_MAX << 1100;
  }
  void showsPositionsOutsideTheScaleAtTheNearerEnd() {
    QFETCH(int, position);
    QFETCH(int, shown);
    // Starting from 550 means the middle row takes the early return for an unchanged value, and
    // every other row really moves the bar; -5 clamps to 0 and INT_MAX to 1100.
    form_->SetProgressPosition(550);
    form_->SetProgressPosition(position);
    QCOMPARE(form_->findChild<QProgressBar*>("ProgressBar1")->value(), shown);
  }

  void headingColourHasRedInItsLowByte_data() {
    QTest::addColumn<uint>("color");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("red") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
    QTest::newRow("blue") << 0xFF0000u << QColor(0, 0, 255);
    // 0x123456 splits into red 0x56 from the low byte, green 0x34 and blue 0x12.
    QTest::newRow("mixed") << 0x123456u << QColor(0x56, 0x34, 0x12);
  }
  void headingColourHasRedInItsLowByte() {
    QFETCH(uint, color);
    QFETCH(QColor, shown);
    form_->SetHeadingColor(color);
    QCOMPARE(form_->findChild<QLabel*>("Label1")->palette().color(QPalette::WindowText), shown);
  }

  void statusLineShowsLogLinesVerbatimAndWidensForThem() {
    auto* status = form_->findChild<QLabel*>("Label2");
    const QString line(
        "<INF> <b>Et voil\u00E0!</b> 4 fichiers copi\u00E9s ou trait\u00E9s (sur 2).");
    form_->SetStatusLine(line);
    // The angle brackets and the b tags come back as written, since the label keeps plain text.
    QCOMPARE(status->text(), line);
    QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(line));
    form_->SetStatusLine("<TRT> a");
    // A short line falls back to the laid-out width of 163, the lower bound the window keeps.
    QCOMPARE(status->width(), 163);
  }

  // During a run the heading and the status line, which lie over the bar's
  // top and bottom rows, are repainted with every message; the bar must still
  // be repainted whole as it moves, not only where they overlap it.
  void barIsDrawnWholeAsARunMovesIt() {
    form_->ShowProgressWindow();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // 351 steps from 0 to 700, each changing the heading colour, the status line and the bar, with
    // events processed each time so that every step paints.
    for (int position = 0; position <= 700; position += 2) {
      form_->SetHeadingColor(0x010203u * position);
      form_->SetStatusLine(QString("<TRT> /site/page%1.htm").arg(position));
      form_->SetProgressPosition(position);
      QCoreApplication::processEvents();
    }
    auto* bar = form_->findChild<QProgressBar*>("ProgressBar1");
    // grab renders the bar afresh from its value, while grabWindow reads what the screen actually
    // shows in the bar's rectangle; they match only if the bar was fully repainted.
    const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = form_->screen()
                             ->grabWindow(form_->winId(), bar->x(), bar->y(), bar->width(),
                                          bar->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), drawn.size());
    // The rows that no label covers.
    const int first = form_->findChild<QLabel*>("Label1")->geometry().bottom() + 1 - bar->y();
    const int last = form_->findChild<QLabel*>("Label2")->y() - 1 - bar->y();
    QVERIFY(first <= last);
    for (int row = std::max(first, 0); row <= last; ++row) {
      for (int column = 0; column < drawn.width(); ++column) {
        QVERIFY2(shown.pixel(column, row) == drawn.pixel(column, row),
                 qPrintable(QString("row %1, column %2").arg(row).arg(column)));
      }
    }
  }

  void showingKeepsWhatTheWindowShowed() {
    form_->SetStatusLine("<INF> fin");
    form_->SetProgressPosition(700);
    // Shown after the line and the bar are set, the window must not reset them.
    form_->ShowProgressWindow();
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->findChild<QLabel*>("Label2")->text(), QString("<INF> fin"));
    QCOMPARE(form_->findChild<QProgressBar*>("ProgressBar1")->value(), 700);
  }

  // Key 0 stands for the title bar's close box.
  void everyClosingGoesThroughFormClose_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    // The keypad Enter carries the keypad modifier, as a real keypad press would.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter)
                                  << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << Qt::KeyboardModifiers();
    QTest::newRow("close box") << 0 << Qt::KeyboardModifiers();
  }
  void everyClosingGoesThroughFormClose() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    // Both answers run within one row; after the closing that succeeds, the next
    // ShowProgressWindow shows the window again.
    for (const bool may_close : {true, false}) {
      may_close_ = may_close;
      closings_ = 0;
      form_->ShowProgressWindow();
      QCoreApplication::processEvents();
      // The window must be active so that the key reaches one of its widgets through the focus
      // widget.
      QCOMPARE(QApplication::activeWindow(), form_.get());
      if (key == 0) {
        form_->close();
      } else {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
      }
      // Exactly one call of the closing action per closing, whichever path closed the window.
      QCOMPARE(closings_, 1);
      // A closing that could not log its message leaves the window on screen.
      QCOMPARE(form_->isVisible(), !may_close);
    }
  }

 private:
  std::unique_ptr<ProgressWindow> form_;
  // Calls of the closing action since the last reset.
  int closings_ = 0;
  bool may_close_ = true;
};

// Registers a factory that makes a fresh ProgressWindowTest each time it is called.
const bool registered = testing::RegisterGuiTest(
    "ProgressWindowTest", [] { return std::make_unique<ProgressWindowTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "progress_window_gui_test.moc"
