#include "app/progress_window.h"

#include <QCloseEvent>
#include <QColor>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "app/qt_front_end.h"
#include "base/messages.h"

namespace morvane::gui {
namespace {

constexpr int kClientWidth = 504;
constexpr int kClientHeight = 56;
constexpr int kLeft = 43;
constexpr int kTop = 46;
constexpr int kProgressMax = 1100;

}  // namespace

TForm2::TForm2(std::function<bool()> form_close, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      form_close_(std::move(form_close)) {
  setObjectName("Form2");
  setWindowTitle(kAppTitle);
  setFont(WindowFont("MS Sans Serif", 11, QFont::SansSerif));

  Label1 = new QLabel(QStringLiteral("Traitement en cours..."), this);
  Label1->setObjectName("Label1");
  Label1->setTextFormat(Qt::PlainText);
  QFont heading = WindowFont("Century Schoolbook", 21, QFont::Serif);
  heading.setBold(true);
  heading.setItalic(true);
  Label1->setFont(heading);
  Label1->setGeometry(8, 0, 235, 25);
  GrowToFit(Label1);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, kProgressMax);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setGeometry(8, 24, 489, 17);

  Label2 = new QLabel(QStringLiteral("<pas de fichier trait\u00E9 pour le moment...>"), this);
  Label2->setObjectName("Label2");
  // Plain text: a log line such as "<INF> ..." must never be read as markup.
  Label2->setTextFormat(Qt::PlainText);
  Label2->setWordWrap(false);
  Label2->setFont(WindowFont("Arial Narrow", 11, QFont::SansSerif));
  Label2->setGeometry(8, 40, 163, 15);
  GrowToFit(Label2);

  Button1 = new QPushButton(QStringLiteral("&Arr\u00EAter"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button1->setGeometry(432, 0, 65, 25);
  GrowToFit(Button1);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

  setFixedSize(kClientWidth, kClientHeight);
  move(kLeft, kTop);
}

void TForm2::ShowProgressWindow() {
  show();
  raise();
  activateWindow();
}

void TForm2::SetProgressPosition(int position) {
  // QProgressBar ignores a value outside its range instead of showing the
  // nearer end.
  ProgressBar1->setValue(std::clamp(position, 0, kProgressMax));
}

void TForm2::SetStatusLine(const QString& text) {
  Label2->setText(text);
  // The line's width follows its text, never below its laid-out width.
  Label2->resize(std::max(163, Label2->sizeHint().width()), Label2->height());
}

void TForm2::SetHeadingColor(std::uint32_t color) {
  QPalette palette = Label1->palette();
  palette.setColor(QPalette::WindowText,
                   QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  Label1->setPalette(palette);
}

void TForm2::Button1Click() { close(); }

void TForm2::closeEvent(QCloseEvent* event) {
  // FormClose: the handler logs the interruption and asks for the end; when
  // it cannot, the window stays on screen.
  if (form_close_()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  // The stop button is both the default and the cancel button.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      Button1->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace morvane::gui
