// The windows with the fonts this machine has, at the scale factor the
// environment sets (QT_SCALE_FACTOR): every text fits its widget, and the
// widgets stay within the client area and clear of one another.

#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/progress_window.h"

namespace morvane::gui::testing {
bool RegisterGuiTest(const char* name, std::function<std::unique_ptr<QObject>()> factory);
}

namespace morvane::gui {
namespace {

// Where the text of `label` falls short of its bounds, or an empty string.
QString LabelClips(const QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  const QRect ink = metrics.tightBoundingRect(label->text());
  const int width =
      std::max(metrics.horizontalAdvance(label->text()), ink.right() + 1) - std::min(0, ink.left());
  if (width > label->width() || metrics.height() > label->height()) {
    return QString("%1 needs %2x%3, has %4x%5")
        .arg(label->objectName())
        .arg(width)
        .arg(metrics.height())
        .arg(label->width())
        .arg(label->height());
  }
  return QString();
}

QString ButtonClips(const QPushButton* button) {
  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  const QString shown = QString(button->text()).remove('&');
  const QFontMetrics metrics = button->fontMetrics();
  const int width = metrics.horizontalAdvance(shown) + 2 * frame;
  const int height = metrics.height() + 2 * frame;
  if (width > button->width() || height > button->height()) {
    return QString("%1 needs %2x%3, has %4x%5")
        .arg(button->objectName())
        .arg(width)
        .arg(height)
        .arg(button->width())
        .arg(button->height());
  }
  return QString();
}

void CheckWindow(QWidget* window, const QStringList& may_overlap) {
  const QList<QWidget*> parts =
      window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  for (QWidget* part : parts) {
    if (part->isWindow()) continue;  // the file-open dialog
    QVERIFY2(window->rect().contains(part->geometry()), qPrintable(part->objectName()));
    if (auto* label = qobject_cast<QLabel*>(part)) {
      const QString clip = LabelClips(label);
      QVERIFY2(clip.isEmpty(), qPrintable(clip));
    }
    if (auto* button = qobject_cast<QPushButton*>(part)) {
      const QString clip = ButtonClips(button);
      QVERIFY2(clip.isEmpty(), qPrintable(clip));
    }
    for (QWidget* other : parts) {
      if (other == part || other->isWindow()) continue;
      const QString pair = part->objectName() + "/" + other->objectName();
      if (may_overlap.contains(pair) ||
          may_overlap.contains(other->objectName() + "/" + part->objectName())) {
        continue;
      }
      QVERIFY2(!part->geometry().intersects(other->geometry()), qPrintable(pair));
    }
  }
}

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowTextsFit() {
    MainWindow form("Morvane 1.0.0", MainWindowActions{[] { return true; }, [] {},
                                                       [](QFileDialog&) { return std::nullopt; }});
    form.show();
    CheckWindow(&form, {});
  }

  void progressWindowTextsFit() {
    ProgressWindow form([] { return true; });
    form.show();
    // The bar's top row lies under the heading and the stop button, and its
    // bottom row under the status line, as laid out.
    CheckWindow(&form, {"Label1/ProgressBar1", "ProgressBar1/Button1", "ProgressBar1/Label2"});
  }
};

const bool registered =
    testing::RegisterGuiTest("LayoutTest", [] { return std::make_unique<LayoutTest>(); });

}  // namespace
}  // namespace morvane::gui

#include "layout_gui_test.moc"
