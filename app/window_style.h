#ifndef MORVANE_APP_WINDOW_STYLE_H_
#define MORVANE_APP_WINDOW_STYLE_H_

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;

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

}  // namespace morvane::gui

#endif  // MORVANE_APP_WINDOW_STYLE_H_
