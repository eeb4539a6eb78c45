// Where the windows appear: at the place they were laid out for when they fit
// there, moved onto the screen otherwise. CTest runs this class on a
// 1280x800 screen at the scale factors 1 and 2.

#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "app/window_style.h"

namespace morvane::gui::testing {
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

class PlacementTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives a frame, a screen's available area and where the frame's corner must go.
  // Traced: 179 plus 507 is 686, past 640, so x becomes 640 minus 507, 133. A frame 507 wide on an
  // area 400 wide goes to the area's left edge, 10.
  void placeOnScreen_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect screen(0, 0, 640, 400);
    QTest::newRow("fits") << QRect(179, 79, 507, 105) << QRect(0, 0, 1280, 800) << QPoint(179, 79);
    QTest::newRow("past the right edge") << QRect(179, 79, 507, 105) << screen << QPoint(133, 79);
    QTest::newRow("past the bottom edge") << QRect(43, 380, 504, 56) << screen << QPoint(43, 344);
    QTest::newRow("above a panel at the top")
        << QRect(43, 10, 504, 56) << QRect(0, 30, 640, 370) << QPoint(43, 30);
    QTest::newRow("left of a panel at the left")
        << QRect(20, 79, 507, 105) << QRect(48, 0, 592, 400) << QPoint(48, 79);
    QTest::newRow("wider than the screen")
        << QRect(179, 79, 507, 105) << QRect(10, 0, 400, 300) << QPoint(10, 79);
    QTest::newRow("a second screen to the right")
        << QRect(179, 79, 507, 105) << QRect(1280, 0, 1024, 768) << QPoint(1280, 79);
  }
  void placeOnScreen() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(PlaceOnScreen(frame, available), place);
  }

  void windowsCanBeReachedWhole_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QPoint>("designed");
    QTest::newRow("main window") << "Form1" << QPoint(179, 79);
    QTest::newRow("progress window") << "Form2" << QPoint(43, 46);
  }
  // Builds a real window, shows it on the test screen and checks that its whole frame lies within
  // the available area of the screen it landed on.
  void windowsCanBeReachedWhole() {
    QFETCH(QString, window);
    QFETCH(QPoint, designed);
    std::unique_ptr<QWidget> shown;
    // The callbacks passed are inert: they do nothing or return fixed values, so only construction
    // and placement run.
    if (window == "Form1") {
      shown = std::make_unique<MainWindow>(
          "Morvane 1.0.0",
          MainWindowActions{[] { return true; }, [] {}, [](QFileDialog&) { return std::nullopt; }});
    } else {
      shown = std::make_unique<ProgressWindow>([] { return true; });
    }
    shown->show();
    // The frame and the screen are read only once the window is exposed, when the window system
    // has mapped it.
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
    const QRect available = shown->screen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QString("frame %1,%2 %3x%4 on %5x%6")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())
                                                       .arg(available.width())
                                                       .arg(available.height())));
    // The designed place is checked only where the frame fits there whole. At scale 2 the logical
    // screen is at most 640 wide, and the main window starting at 179 with a frame over 507 wide
    // would end past it.
    if (available.contains(QRect(designed, frame.size()))) QCOMPARE(shown->pos(), designed);
  }
};

// The factory makes a fresh PlacementTest each time it is called; the bool only lets the
// registration call run at namespace scope.
const bool registered =
    testing::RegisterGuiTest("PlacementTest", [] { return std::make_unique<PlacementTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "placement_gui_test.moc"
