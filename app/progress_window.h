#ifndef MORVANE_APP_PROGRESS_WINDOW_H_
#define MORVANE_APP_PROGRESS_WINDOW_H_

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

class QAction;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

namespace morvane::gui {

// The progress window of a run: a heading whose colour changes with every
// message, the progress bar (0 to 1100), the last message and the stop
// button. It is created hidden and shown by every run. Every closing (the
// stop button, Enter, Esc, the close box) goes through the closing action.
//
// After a run that reached its end, the window's context menu and Ctrl+O
// offer "Ouvrir le site"; the window's widgets and texts stay as they are.
//
// The window and its widgets keep the object names they were designed with
// ("Form2", "ProgressBar1", "Label2", ...), by which tests find them.
class ProgressWindow : public QWidget {
  Q_OBJECT

 public:
  // `on_close` runs at every closing of the window and returns whether the
  // window may close; when it returns false the window stays on screen.
  explicit ProgressWindow(std::function<bool()> on_close, QWidget* parent = nullptr);

  // Shows the window, modeless, in front of the main window and active. What
  // it showed before stays until it is overwritten. The site of an earlier
  // run is no longer offered.
  void ShowProgressWindow();
  // Sets the bar; a value outside 0 to 1100 shows as the nearer end.
  void SetProgressPosition(int position);
  // Sets the status line, on one line; its width follows the text.
  void SetStatusLine(const QString& text);
  // Sets the heading's text colour: low byte red, middle byte green, high
  // byte blue.
  void SetHeadingColor(std::uint32_t color);
  // Offers "Ouvrir le site" ("OpenSiteAction"), which calls `open_site`,
  // until the next run shows the window; an empty `open_site` withdraws it.
  void OfferSite(std::function<void()> open_site);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private slots:
  void stop();

 private:
  std::function<bool()> on_close_;
  std::function<void()> open_site_;

  QAction* open_site_action_;

  QLabel* heading_;
  QProgressBar* bar_;
  QLabel* status_line_;
  QPushButton* stop_button_;
};

}  // namespace morvane::gui

#endif  // MORVANE_APP_PROGRESS_WINDOW_H_
