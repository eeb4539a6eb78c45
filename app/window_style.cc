/*
 * Supplies the fonts and size fixes of the windows. WindowFont registers, once per process, lists
 * of look-alike families for the layout's fonts and builds a font at a fixed pixel size; the
 * GrowToFit overloads and FitFontToHeight then adjust labels and buttons to what the chosen font
 * really measures. PlaceOnScreen is the pure clamping rule; PlaceWindow applies it to a window at
 * once and again, through an event filter, once the window manager has framed it.
 */
#include "app/window_style.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <utility>

namespace morvane::gui {
namespace {

// Look-alikes of the fonts the windows were drawn with, most alike first.
// Where none is installed, the style hint picks the system's own family.
void InstallFontStandIns() {
  // A function-local static runs the substitution calls a single time, however many fonts are
  // built, with thread-safe initialisation.
  static const bool installed = [] {
    QFont::insertSubstitutions("MS Sans Serif",
                               {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial",
                                "Nimbus Sans", "Nimbus Sans L", "FreeSans", "DejaVu Sans"});
    QFont::insertSubstitutions("Century Schoolbook",
                               {"C059", "TeX Gyre Schola", "Century Schoolbook L",
                                "New Century Schoolbook", "DejaVu Serif"});
    QFont::insertSubstitutions(
        "Arial Narrow", {"Liberation Sans Narrow", "Nimbus Sans Narrow", "Arial", "Liberation Sans",
                         "DejaVu Sans Condensed", "DejaVu Sans"});
    QFont::insertSubstitutions("AvantGarde Md BT",
                               {"ITC Avant Garde Gothic", "URW Gothic", "URW Gothic L",
                                "TeX Gyre Adventor", "Century Gothic", "DejaVu Sans"});
    return true;
  }();
  (void)installed;
}

}  // namespace

QFont WindowFont(const QString& family, int pixels, QFont::StyleHint hint) {
  InstallFontStandIns();
  QFont font(family);
  font.setPixelSize(pixels);
  font.setStyleHint(hint);
  return font;
}

void GrowToFit(QLabel* label) {
  const QFontMetrics metrics = label->fontMetrics();
  const QString text = label->text();
  // The ink of an italic letter may stand out of its advance on either side.
  const QRect ink = metrics.tightBoundingRect(text);
  // Covers both the advance and the ink. Example: advance 50, ink from -2 to 51 gives max(50, 52)
  // - (-2) = 54.
  const int width =
      std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(0, ink.left());
  const int height = std::max(metrics.height(), label->sizeHint().height());
  // Never shrinks: each side keeps the larger of its current size and what the text needs.
  label->resize(std::max(label->width(), std::max(width, label->sizeHint().width())),
                std::max(label->height(), height));
}

void FitFontToHeight(QLabel* label, int height) {
  QFont font = label->font();
  // Steps down one pixel at a time and stops at 6 pixels even when the line still does not fit, so
  // the font never becomes unreadably small.
  while (font.pixelSize() > 6 && QFontMetrics(font).height() > height) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  label->setFont(font);
}

void GrowToFit(QPushButton* button) {
  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  // Ampersands mark accelerators and are not drawn, so they are left out of the measure.
  const QString shown = QString(button->text()).remove('&');
  const int needed = button->fontMetrics().horizontalAdvance(shown) + 2 * (frame + 2);
  const int extra = needed - button->width();
  if (extra <= 0) return;
  // Moving left by half the extra keeps the centre. Example: width 60, needed 71: extra 11, x
  // moves 5 left and the button spans 71.
  button->setGeometry(button->x() - extra / 2, button->y(), needed, button->height());
}

QPoint PlaceOnScreen(const QRect& frame, const QRect& available) {
  auto place = [](int start, int length, int area_start, int area_length) {
    // The early return also keeps clamp's lower bound at or below its upper one. Example: x 1900,
    // width 400, area from 0 wide 1920: clamp(1900, 0, 1520) gives 1520.
    if (length >= area_length) return area_start;
    return std::clamp(start, area_start, area_start + area_length - length);
  };
  return {place(frame.x(), frame.width(), available.x(), available.width()),
          place(frame.y(), frame.height(), available.y(), available.height())};
}

void PlaceWindow(QWidget* window, const QPoint& designed) {
  // Places `window` for the frame it has now; returns whether the frame is
  // known, that is, larger than the window.
  auto place = [window, designed] {
    window->move(designed);
    QScreen* screen = window->screen();
    if (screen == nullptr) return false;
    const QRect frame = window->frameGeometry();
    const QPoint place = PlaceOnScreen(frame, screen->availableGeometry());
    if (place != frame.topLeft()) window->move(window->pos() + (place - frame.topLeft()));
    // Until the window manager frames the window, frameGeometry has the window's own size, so this
    // gives false.
    return frame.size() != window->size();
  };
  if (place()) return;

  // Watches the window until its frame is known, then places it once more.
  class FrameWatcher : public QObject {
   public:
    FrameWatcher(QWidget* window, std::function<bool()> place)
        : QObject(window), window_(window), place_(std::move(place)) {
      window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (watched == window_ && window_->isVisible() &&
          (event->type() == QEvent::Show || event->type() == QEvent::Move ||
           event->type() == QEvent::Resize || event->type() == QEvent::Paint) &&
          window_->frameGeometry().size() != window_->size()) {
        // The filter is removed and deletion deferred before place_ runs, so the watcher acts once
        // and is not deleted while its event is still being dispatched.
        window_->removeEventFilter(this);
        deleteLater();
        place_();
      }
      return false;
    }

   private:
    QWidget* window_;
    std::function<bool()> place_;
  };
  new FrameWatcher(window, place);
}

}  // namespace morvane::gui
