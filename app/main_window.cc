#include "app/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <utility>

#include "app/window_style.h"
#include "run/messages.h"

namespace morvane::gui {
namespace {

constexpr int kClientWidth = 507;
constexpr int kClientHeight = 105;
constexpr int kLeft = 179;
constexpr int kTop = 79;

}  // namespace

MainWindow::MainWindow(const QString& credit_line, MainWindowActions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      actions_(std::move(actions)) {
  setObjectName("Form1");
  setWindowTitle(kAppTitle);
  setFont(WindowFont("MS Sans Serif", 11, QFont::SansSerif));

  title_ = new QLabel(QStringLiteral("Morvane"), this);
  title_->setObjectName("Label1");
  title_->setTextFormat(Qt::PlainText);
  title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont title = WindowFont("AvantGarde Md BT", 48, QFont::SansSerif);
  title.setWeight(QFont::Medium);
  title.setItalic(true);
  title_->setFont(title);
  QPalette blue = title_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  title_->setPalette(blue);
  title_->setGeometry(8, 0, 306, 57);
  // The path box lies below the title, so the title keeps its height.
  FitFontToHeight(title_, 57);
  GrowToFit(title_);

  // The credit line, small, on the free strip below the path box.
  credit_line_ = new QLabel(credit_line, this);
  credit_line_->setObjectName("Label2");
  credit_line_->setTextFormat(Qt::PlainText);
  credit_line_->setFont(WindowFont("MS Sans Serif", 9, QFont::SansSerif));
  credit_line_->setGeometry(8, 90, 0, 0);
  GrowToFit(credit_line_);

  path_box_ = new QLineEdit(this);
  path_box_->setObjectName("Edit1");
  path_box_->setGeometry(8, 64, 369, 21);

  browse_button_ = new QPushButton(QStringLiteral("Parcourir"), this);
  browse_button_->setObjectName("Button1");
  browse_button_->setGeometry(384, 64, 57, 25);
  GrowToFit(browse_button_);
  connect(browse_button_, &QPushButton::clicked, this, &MainWindow::browse);

  generate_button_ = new QPushButton(QStringLiteral("Gen !"), this);
  generate_button_->setObjectName("Button2");
  QFont bold = generate_button_->font();
  bold.setBold(true);
  generate_button_->setFont(bold);
  generate_button_->setDefault(true);
  generate_button_->setGeometry(448, 8, 57, 49);
  GrowToFit(generate_button_);
  connect(generate_button_, &QPushButton::clicked, this, &MainWindow::generate);

  quit_button_ = new QPushButton(QStringLiteral("Quitter"), this);
  quit_button_->setObjectName("Button3");
  quit_button_->setGeometry(448, 64, 57, 25);
  GrowToFit(quit_button_);
  connect(quit_button_, &QPushButton::clicked, this, &MainWindow::quit);

  // Tab order: "Gen !", the path box, "Parcourir", "Quitter"; "Gen !" has the
  // focus when the window opens.
  setTabOrder(generate_button_, path_box_);
  setTabOrder(path_box_, browse_button_);
  setTabOrder(browse_button_, quit_button_);
  generate_button_->setFocus();

  open_dialog_ = new QFileDialog(this);
  open_dialog_->setObjectName("OpenDialog1");
  open_dialog_->setNameFilters(
      {QString::fromUtf8(kProjectFilter), QString::fromUtf8(kAllFilesFilter)});
  open_dialog_->selectNameFilter(QString::fromUtf8(kProjectFilter));

  setFixedSize(kClientWidth, kClientHeight);
  PlaceWindow(this, QPoint(kLeft, kTop));
}

QString MainWindow::ProjectPath() const { return path_box_->text(); }

void MainWindow::ShowAtStartUp(const QString& first_argument) {
  RunFirstArgument(first_argument);
  if (!closed_) show();
}

void MainWindow::RunFirstArgument(const QString& first_argument) {
  if (first_argument.isEmpty()) return;
  path_box_->setText(first_argument);
  // A failed run leaves the window open, with the argument in the box.
  if (!actions_.run()) return;
  close();
}

void MainWindow::browse() {
  if (std::optional<QString> chosen = actions_.choose_file(*open_dialog_)) {
    path_box_->setText(*chosen);
  }
}

void MainWindow::generate() { actions_.run(); }

void MainWindow::quit() { close(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window is not hidden: the program ends once control returns to the
  // event loop, after the run under way if there is one.
  closed_ = true;
  event->ignore();
  actions_.request_end();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Enter presses the push button that has the focus, else "Gen !".
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      (focused != nullptr ? focused : generate_button_)->click();
      return;
    }
    case Qt::Key_Escape:
      quit_button_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace morvane::gui
