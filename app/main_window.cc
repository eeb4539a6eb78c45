#include "app/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <utility>

#include "app/qt_front_end.h"
#include "base/messages.h"

namespace morvane::gui {
namespace {

constexpr int kClientWidth = 507;
constexpr int kClientHeight = 105;
constexpr int kLeft = 179;
constexpr int kTop = 79;

}  // namespace

TForm1::TForm1(const QString& credit_line, MainWindowActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      actions_(std::move(actions)) {
  setObjectName("Form1");
  setWindowTitle(kAppTitle);
  setFont(WindowFont("MS Sans Serif", 11, QFont::SansSerif));

  Label1 = new QLabel(QStringLiteral("Morvane"), this);
  Label1->setObjectName("Label1");
  Label1->setTextFormat(Qt::PlainText);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont title = WindowFont("AvantGarde Md BT", 48, QFont::SansSerif);
  title.setWeight(QFont::Medium);
  title.setItalic(true);
  Label1->setFont(title);
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label1->setPalette(blue);
  Label1->setGeometry(8, 0, 306, 57);
  // The path box lies below the title, so the title keeps its height.
  FitFontToHeight(Label1, 57);
  GrowToFit(Label1);

  // The credit line, small, on the free strip below the path box.
  Label2 = new QLabel(credit_line, this);
  Label2->setObjectName("Label2");
  Label2->setTextFormat(Qt::PlainText);
  Label2->setFont(WindowFont("MS Sans Serif", 9, QFont::SansSerif));
  Label2->setGeometry(8, 90, 0, 0);
  GrowToFit(Label2);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(8, 64, 369, 21);

  Button1 = new QPushButton(QStringLiteral("Parcourir"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(384, 64, 57, 25);
  GrowToFit(Button1);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  Button2 = new QPushButton(QStringLiteral("Gen !"), this);
  Button2->setObjectName("Button2");
  QFont bold = Button2->font();
  bold.setBold(true);
  Button2->setFont(bold);
  Button2->setDefault(true);
  Button2->setGeometry(448, 8, 57, 49);
  GrowToFit(Button2);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

  Button3 = new QPushButton(QStringLiteral("Quitter"), this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(448, 64, 57, 25);
  GrowToFit(Button3);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);

  // Tab order: "Gen !", the path box, "Parcourir", "Quitter"; "Gen !" has the
  // focus when the window opens.
  setTabOrder(Button2, Edit1);
  setTabOrder(Edit1, Button1);
  setTabOrder(Button1, Button3);
  Button2->setFocus();

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName("OpenDialog1");
  OpenDialog1->setNameFilters(
      {QString::fromUtf8(kProjectFilter), QString::fromUtf8(kAllFilesFilter)});
  OpenDialog1->selectNameFilter(QString::fromUtf8(kProjectFilter));

  setFixedSize(kClientWidth, kClientHeight);
  move(kLeft, kTop);
}

QString TForm1::ProjectPath() const { return Edit1->text(); }

void TForm1::ShowAtStartUp(const QString& first_argument) {
  FormShow(first_argument);
  if (!closed_) show();
}

void TForm1::FormShow(const QString& first_argument) {
  if (first_argument.isEmpty()) return;
  Edit1->setText(first_argument);
  // A failed run leaves the window open, with the argument in the box.
  if (!actions_.run()) return;
  close();
}

void TForm1::Button1Click() {
  if (std::optional<QString> chosen = actions_.choose_file(*OpenDialog1)) {
    Edit1->setText(*chosen);
  }
}

void TForm1::Button2Click() { actions_.run(); }

void TForm1::Button3Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event) {
  // The window is not hidden: the program ends once control returns to the
  // event loop, after the run under way if there is one.
  closed_ = true;
  event->ignore();
  actions_.request_end();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Enter presses the push button that has the focus, else "Gen !".
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      (focused != nullptr ? focused : Button2)->click();
      return;
    }
    case Qt::Key_Escape:
      Button3->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace morvane::gui
