#include "app/qt_front_end.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "core/activity_log.h"
#include "run/generation_run.h"
#include "version.h"

namespace morvane::gui {
namespace {

// Look-alikes of the fonts the windows were drawn with, most alike first.
// Where none is installed, the style hint picks the system's own family.
void InstallFontStandIns() {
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

QMessageBox::StandardButton ExecBox(QMessageBox& box) {
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> ExecFileDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

// A box captioned with the program's title, centred on the screen.
std::unique_ptr<QMessageBox> MakeBox(QMessageBox::Icon icon, const QString& text,
                                     QMessageBox::StandardButtons buttons) {
  auto box = std::make_unique<QMessageBox>(icon, kAppTitle, text, buttons);
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

ModalHooks ModalHooks::Interactive() { return ModalHooks{ExecBox, ExecFileDialog}; }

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
  const int width =
      std::max(metrics.horizontalAdvance(text), ink.right() + 1) - std::min(0, ink.left());
  const int height = std::max(metrics.height(), label->sizeHint().height());
  label->resize(std::max(label->width(), std::max(width, label->sizeHint().width())),
                std::max(label->height(), height));
}

void FitFontToHeight(QLabel* label, int height) {
  QFont font = label->font();
  while (font.pixelSize() > 6 && QFontMetrics(font).height() > height) {
    font.setPixelSize(font.pixelSize() - 1);
  }
  label->setFont(font);
}

void GrowToFit(QPushButton* button) {
  const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  const QString shown = QString(button->text()).remove('&');
  const int needed = button->fontMetrics().horizontalAdvance(shown) + 2 * (frame + 2);
  const int extra = needed - button->width();
  if (extra <= 0) return;
  button->setGeometry(button->x() - extra / 2, button->y(), needed, button->height());
}

QString FromEngine(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

QString QtFrontEnd::Shown(const std::string& text) const {
  return QString::fromStdString(ShownAsUtf8(text, encoding_));
}

QtFrontEnd::QtFrontEnd(ModalHooks& hooks) : hooks_(hooks) {}

void QtFrontEnd::SetWindows(TForm1* form1, TForm2* form2) {
  form1_ = form1;
  form2_ = form2;
}

std::string QtFrontEnd::ProjectPath() { return form1_->ProjectPath().toStdString(); }

std::string QtFrontEnd::CreditLine() { return std::string(kCreditPrefix) + MORVANE_VERSION; }

void QtFrontEnd::ShowProgressWindow() { form2_->ShowProgressWindow(); }

void QtFrontEnd::SetProgressPosition(int position) { form2_->SetProgressPosition(position); }

void QtFrontEnd::SetStatusLine(const std::string& text) { form2_->SetStatusLine(Shown(text)); }

void QtFrontEnd::SetHeadingColor(std::uint32_t color) { form2_->SetHeadingColor(color); }

void QtFrontEnd::PumpEvents() {
  if (on_pump) on_pump();
  QCoreApplication::processEvents();
}

void QtFrontEnd::RequestEnd() {
  if (end_requested_) return;
  end_requested_ = true;
  // Queued, so that it is taken by the event loop or by an event pump, never
  // in the middle of the handler that asked for it.
  QMetaObject::invokeMethod(this, &QtFrontEnd::TakeEnd, Qt::QueuedConnection);
}

void QtFrontEnd::TakeEnd() {
  end_taken_ = true;
  // Taken inside a run's event pump, the end waits for the run to finish.
  if (runs_under_way_ == 0) EndNow();
}

void QtFrontEnd::EndNow() {
  if (ended_) return;
  ended_ = true;
  QCoreApplication::exit(0);
}

QtFrontEnd::RunScope::RunScope(QtFrontEnd& ui) : ui_(ui) { ++ui_.runs_under_way_; }

QtFrontEnd::RunScope::~RunScope() {
  if (--ui_.runs_under_way_ == 0 && ui_.end_taken_) ui_.EndNow();
}

void QtFrontEnd::ShowMessage(const std::string& text) {
  auto box = MakeBox(QMessageBox::Information, Shown(text), QMessageBox::Ok);
  hooks_.run_box(*box);
}

ReplaceAnswer QtFrontEnd::AskReplace(const std::string& target) {
  auto box =
      MakeBox(QMessageBox::Question, QString::fromUtf8(kReplaceQuestion).arg(Shown(target)),
              QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
  box->button(QMessageBox::Yes)->setText(QString::fromUtf8(kYesButton));
  box->button(QMessageBox::YesToAll)->setText(QString::fromUtf8(kYesToAllButton));
  box->button(QMessageBox::No)->setText(QString::fromUtf8(kNoButton));
  box->button(QMessageBox::Cancel)->setText(QString::fromUtf8(kCancelButton));
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(QMessageBox::Cancel);
  switch (hooks_.run_box(*box)) {
    case QMessageBox::Yes:
      return ReplaceAnswer::kYes;
    case QMessageBox::YesToAll:
      return ReplaceAnswer::kYesToAll;
    case QMessageBox::No:
      return ReplaceAnswer::kNo;
    default:
      // Cancel, Esc and the close box all decline.
      return ReplaceAnswer::kCancel;
  }
}

void QtFrontEnd::ReportCopyError(const std::string& source, const std::string& reason) {
  auto box = MakeBox(QMessageBox::Warning,
                     QString::fromUtf8(kCopyFailed).arg(Shown(source), Shown(WithFullStop(reason))),
                     QMessageBox::Ok);
  hooks_.run_box(*box);
}

void QtFrontEnd::ShowError(const std::string& text) {
  auto box = MakeBox(QMessageBox::Critical, Shown(WithFullStop(text)), QMessageBox::Ok);
  hooks_.run_box(*box);
}

void QtFrontEnd::ShowWarnings() {
  if (warnings_.empty()) return;
  QStringList lines;
  for (const Warning& warning : warnings_) {
    QString place = Shown(warning.file);
    if (warning.line > 0) place += QString(":%1").arg(warning.line);
    lines << place + ": " + Shown(warning.text);
  }
  warnings_.clear();
  auto box = MakeBox(QMessageBox::Warning, lines.join('\n'), QMessageBox::Ok);
  hooks_.run_box(*box);
}

DesktopProgram::DesktopProgram(const QStringList& arguments, ModalHooks hooks)
    : first_argument_(arguments.value(1)),
      hooks_(std::move(hooks)),
      ui_(hooks_),
      engine_(platform_, ui_),
      form1_(FromEngine(ui_.CreditLine()),
             MainWindowActions{
                 [this] { return Generate(); }, [this] { ui_.RequestEnd(); },
                 [this](QFileDialog& dialog) { return hooks_.run_file_dialog(dialog); }}),
      form2_([this] { return CloseProgressWindow(); }, &form1_) {
  QGuiApplication::setApplicationDisplayName(kAppTitle);
  QGuiApplication::setDesktopFileName("morvane");
  QGuiApplication::setWindowIcon(QIcon::fromTheme("morvane"));
  // The program ends only on an end request, never because a window closed.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ui_.SetWindows(&form1_, &form2_);
}

void DesktopProgram::Start() { form1_.ShowAtStartUp(first_argument_); }

int DesktopProgram::Exec() {
  Start();
  // A command-line run may have taken its end before the loop ever ran.
  if (ui_.ended()) return 0;
  return QApplication::exec();
}

bool DesktopProgram::Generate() {
  // The scope spans the error box too: an end taken during the run happens
  // after the user has read why the run stopped.
  QtFrontEnd::RunScope scope(ui_);
  bool made = true;
  bool done = true;
  try {
    // A run asked for while one is under way is refused, and makes nothing.
    made = GenerateSite(engine_);
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    done = false;
  }
  // Never in the middle of a run: the warnings come once it is over.
  if (made) ui_.ShowWarnings();
  return done;
}

bool DesktopProgram::CloseProgressWindow() {
  try {
    LogInterruption(engine_);
    return true;
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    return false;
  }
}

}  // namespace morvane::gui
