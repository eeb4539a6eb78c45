#include "app/progress_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "app/window_style.h"
#include "base/messages.h"

namespace morvane::gui {
namespace {

constexpr int kClientWidth = 504;
constexpr int kClientHeight = 56;
constexpr int kLeft = 43;
constexpr int kTop = 46;
constexpr int kProgressMax = 1100;

}  // namespace

ProgressWindow::ProgressWindow(std::function<bool()> on_close, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      on_close_(std::move(on_close)) {
  setObjectName("Form2");
  setWindowTitle(kAppTitle);
  setFont(WindowFont("MS Sans Serif", 11, QFont::SansSerif));

  heading_ = new QLabel(QStringLiteral("Traitement en cours..."), this);
  heading_->setObjectName("Label1");
  heading_->setTextFormat(Qt::PlainText);
  QFont heading = WindowFont("Century Schoolbook", 21, QFont::Serif);
  heading.setBold(true);
  heading.setItalic(true);
  heading_->setFont(heading);
  heading_->setGeometry(8, 0, 235, 25);
  GrowToFit(heading_);

  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar1");
  bar_->setRange(0, kProgressMax);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setGeometry(8, 24, 489, 17);

  status_line_ = new QLabel(QStringLiteral("<pas de fichier trait\u00E9 pour le moment...>"), this);
  status_line_->setObjectName("Label2");
  // Plain text: a log line such as "<INF> ..." must never be read as markup.
  status_line_->setTextFormat(Qt::PlainText);
  status_line_->setWordWrap(false);
  status_line_->setFont(WindowFont("Arial Narrow", 11, QFont::SansSerif));
  status_line_->setGeometry(8, 40, 163, 15);
  GrowToFit(status_line_);

  stop_button_ = new QPushButton(QStringLiteral("&Arr\u00EAter"), this);
  stop_button_->setObjectName("Button1");
  stop_button_->setDefault(true);
  stop_button_->setGeometry(432, 0, 65, 25);
  GrowToFit(stop_button_);
  connect(stop_button_, &QPushButton::clicked, this, &ProgressWindow::stop);

  // Offered from the context menu and the keyboard, so that the window keeps
  // its widgets and their places.
  open_site_action_ = new QAction(QStringLiteral("Ouvrir le site"), this);
  open_site_action_->setObjectName("OpenSiteAction");
  open_site_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open_site_action_->setEnabled(false);
  connect(open_site_action_, &QAction::triggered, this, [this] {
    if (open_site_) open_site_();
  });
  addAction(open_site_action_);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  setFixedSize(kClientWidth, kClientHeight);
  PlaceWindow(this, QPoint(kLeft, kTop));
}

void ProgressWindow::ShowProgressWindow() {
  // A run under way has no site to open yet.
  OfferSite(nullptr);
  show();
  raise();
  activateWindow();
}

void ProgressWindow::SetProgressPosition(int position) {
  // QProgressBar ignores a value outside its range instead of showing the
  // nearer end.
  const int value = std::clamp(position, 0, kProgressMax);
  if (value == bar_->value()) return;
  bar_->setValue(value);
  // QProgressBar repaints itself only when the value has moved far enough
  // from the one it last painted, and a partial paint counts: the heading and
  // the status line, which overlap the bar and are repainted with every
  // message, would keep it from ever repainting the rest. Ask for the whole
  // bar every time.
  bar_->update();
}

void ProgressWindow::SetStatusLine(const QString& text) {
  status_line_->setText(text);
  // The line's width follows its text, never below its laid-out width.
  status_line_->resize(std::max(163, status_line_->sizeHint().width()), status_line_->height());
}

void ProgressWindow::SetHeadingColor(std::uint32_t color) {
  QPalette palette = heading_->palette();
  palette.setColor(QPalette::WindowText,
                   QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  heading_->setPalette(palette);
}

void ProgressWindow::OfferSite(std::function<void()> open_site) {
  open_site_ = std::move(open_site);
  open_site_action_->setEnabled(static_cast<bool>(open_site_));
}

void ProgressWindow::stop() { close(); }

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // The closing action logs the interruption and asks for the end; when it
  // cannot, the window stays on screen.
  if (on_close_()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  // The stop button is both the default and the cancel button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      stop_button_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace morvane::gui
