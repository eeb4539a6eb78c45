#include "app/main_window.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QUrl>
#include <utility>

#include "app/window_style.h"
#include "base/messages.h"

namespace morvane::gui {
namespace {

constexpr int kClientWidth = 507;
constexpr int kClientHeight = 105;
constexpr int kLeft = 179;
constexpr int kTop = 79;

// Keys of the user's settings.
constexpr char kRecentProjectsKey[] = "recentProjects";
constexpr char kLastFolderKey[] = "lastFolder";

}  // namespace

QString DroppedProject(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return QString();
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls[0].isLocalFile()) return QString();
  const QString path = urls[0].toLocalFile();
  if (!path.endsWith(".mvf", Qt::CaseInsensitive)) return QString();
  return path;
}

MainWindow::MainWindow(const QString& credit_line, MainWindowActions actions, QSettings* settings,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      actions_(std::move(actions)),
      settings_(settings) {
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
  // The recent projects, offered as the user types any part of one.
  recent_projects_ = new QStringListModel(
      settings_ != nullptr ? settings_->value(kRecentProjectsKey).toStringList() : QStringList(),
      this);
  completer_ = new QCompleter(recent_projects_, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setFilterMode(Qt::MatchContains);
  completer_->setMaxVisibleItems(kMaxRecentProjects);
  path_box_->setCompleter(completer_);
  path_box_->installEventFilter(this);
  setAcceptDrops(true);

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
  open_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  open_dialog_->setFileMode(QFileDialog::ExistingFile);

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
  if (!Run()) return;
  close();
}

bool MainWindow::Run() {
  const bool succeeded = actions_.run();
  // Remembered after the run: typing in the box during a run changes what
  // the run reads next, and the project last read is the one kept.
  RememberProject();
  return succeeded;
}

void MainWindow::RememberProject() {
  const QFileInfo project(path_box_->text());
  if (path_box_->text().isEmpty() || !project.isFile()) return;
  QStringList recent = recent_projects_->stringList();
  recent.removeAll(project.absoluteFilePath());
  recent.prepend(project.absoluteFilePath());
  while (recent.size() > kMaxRecentProjects) recent.removeLast();
  recent_projects_->setStringList(recent);
  if (settings_ != nullptr) settings_->setValue(kRecentProjectsKey, recent);
}

void MainWindow::browse() {
  // The folder of the path in the box, with its file name chosen already;
  // else the folder last browsed to.
  const QFileInfo typed(path_box_->text());
  if (!path_box_->text().isEmpty() && typed.absoluteDir().exists()) {
    open_dialog_->setDirectory(typed.absolutePath());
    open_dialog_->selectFile(typed.fileName());
  } else if (settings_ != nullptr) {
    const QString last = settings_->value(kLastFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) open_dialog_->setDirectory(last);
  }
  if (std::optional<QString> chosen = actions_.choose_file(*open_dialog_)) {
    path_box_->setText(*chosen);
    if (settings_ != nullptr)
      settings_->setValue(kLastFolderKey, QFileInfo(*chosen).absolutePath());
  }
}

void MainWindow::generate() { Run(); }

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

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedProject(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QString project = DroppedProject(event->mimeData());
  if (project.isEmpty()) return;
  path_box_->setText(project);
  event->acceptProposedAction();
  activateWindow();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != path_box_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      // Down opens the whole list of recent projects.
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Down && !completer_->popup()->isVisible() &&
          recent_projects_->rowCount() > 0) {
        completer_->setCompletionPrefix(QString());
        completer_->complete();
        return true;
      }
      return false;
    }
    // A project file dropped onto the box is taken as on the window, not as
    // the text of its address.
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (DroppedProject(drop->mimeData()).isEmpty()) return false;
      if (event->type() == QEvent::Drop) {
        dropEvent(drop);
      } else {
        drop->acceptProposedAction();
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace morvane::gui
