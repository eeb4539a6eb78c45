#ifndef MORVANE_APP_WINDOW_STYLE_H_
#define MORVANE_APP_WINDOW_STYLE_H_

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace morvane::gui {

// The fonts and sizing rules of the two windows. They were laid out in fonts
// that a Linux desktop seldom has: each family gets stand-ins, and widgets
// grow where a stand-in needs more room than the layout gave.

// A font of the windows: `family` at `pixels` pixels high, with stand-ins
// chosen by `hint` (and by the list of look-alikes known for `family`) where
// that family is not installed.
QFont WindowFont(const QString& family, int pixels, QFont::StyleHint hint);

// Makes `label` at least as large as its text needs, keeping its top left.
void GrowToFit(QLabel* label);
// Lowers the pixel size of `label`'s font until a line of it fits `height`:
// a stand-in font may be taller than the one the window was drawn with.
void FitFontToHeight(QLabel* label, int height);
// Makes `button` at least as wide as its text and frame need; the extra width
// is split between both sides, so the button keeps its centre.
void GrowToFit(QPushButton* button);

// Where a window goes whose frame, at the place it was laid out for, is
// `frame`, on a screen whose free area (without panels) is `available`: the
// same place when the frame fits there; otherwise moved just enough to come
// onto the area, and to its top left corner along a side where the frame is
// larger than the area.
QPoint PlaceOnScreen(const QRect& frame, const QRect& available);
// Moves the top-level `window` to `designed`, or where PlaceOnScreen says on
// the screen it appears on, so that its title bar and buttons can be reached
// at any scale factor. A window manager frames a window only once it is on
// screen: the window is placed again, once, with its frame.
void PlaceWindow(QWidget* window, const QPoint& designed);

}  // namespace morvane::gui

#endif  // MORVANE_APP_WINDOW_STYLE_H_
