/*
 * Adapts the engine's FrontEnd calls to Qt: progress and status go to the ProgressWindow, the
 * project path comes from the MainWindow, and messages, questions, errors and warnings become
 * message boxes run through ModalHooks, so tests can answer them. Engine text passes through
 * Shown, which follows the encoding last given to SetTextEncoding. SetWindows must come before any
 * call that reaches a window, since both pointers start null. Ending takes three steps over shared
 * flags: RequestEnd queues TakeEnd, TakeEnd ends at once unless a RunScope is open, and the last
 * RunScope to close calls EndNow.
 */
#include "app/qt_front_end.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <utility>

#include "app/main_window.h"
#include "app/progress_window.h"
#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "version.h"

namespace morvane::gui {
namespace {

// exec() returns the closing button as an int; with only standard buttons, as MakeBox builds them,
// that int is a StandardButton value.
QMessageBox::StandardButton ExecBox(QMessageBox& box) {
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// A rejected dialog and an accepted one with an empty selection both give nullopt, the cancel
// answer that run_file_dialog promises.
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
  // Plain text, so a file name holding '<' or '&' is shown as it is, never read as rich-text
  // markup.
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

ModalHooks ModalHooks::Interactive() {
  return ModalHooks{ExecBox, ExecFileDialog,
                    [](const QUrl& url) { return QDesktopServices::openUrl(url); }};
}

QString FromEngine(const std::string& text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

// With kWindows1252, byte 0xE9 becomes the two UTF-8 bytes of U+00E9; with kUtf8 the bytes pass
// unchanged, invalid ones included.
QString QtFrontEnd::Shown(const std::string& text) const {
  return QString::fromStdString(ShownAsUtf8(text, encoding_));
}

QtFrontEnd::QtFrontEnd(ModalHooks& hooks) : hooks_(hooks) {}

void QtFrontEnd::SetWindows(MainWindow* main_window, ProgressWindow* progress_window) {
  main_window_ = main_window;
  progress_window_ = progress_window;
}

std::string QtFrontEnd::ProjectPath() { return main_window_->ProjectPath().toStdString(); }

std::string QtFrontEnd::CreditLine() { return std::string(kCreditPrefix) + MORVANE_VERSION; }

void QtFrontEnd::ShowProgressWindow() { progress_window_->ShowProgressWindow(); }

void QtFrontEnd::SetProgressPosition(int position) {
  progress_window_->SetProgressPosition(position);
}

void QtFrontEnd::SetStatusLine(const std::string& text) {
  progress_window_->SetStatusLine(Shown(text));
}

void QtFrontEnd::SetHeadingColor(std::uint32_t color) { progress_window_->SetHeadingColor(color); }

void QtFrontEnd::PumpEvents() {
  if (on_pump) on_pump();
  QCoreApplication::processEvents();
}

void QtFrontEnd::RequestEnd() {
  // Only the first request queues a TakeEnd; the flag is never reset, so later requests post
  // nothing.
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
  // Reached from TakeEnd and from every RunScope that closes after an end was taken; the flag
  // keeps exit from running twice.
  if (ended_) return;
  ended_ = true;
  QCoreApplication::exit(0);
}

QtFrontEnd::RunScope::RunScope(QtFrontEnd& ui) : ui_(ui) { ++ui_.runs_under_way_; }

QtFrontEnd::RunScope::~RunScope() {
  // Only the scope that brings the count back to 0 ends, and only if an end was taken meanwhile.
  // Example: with two nested runs and an end taken inside the inner one, the inner destructor
  // leaves 1 and waits; the outer one reaches 0 and calls EndNow.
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

void QtFrontEnd::ShowError(const std::string& text, const std::string& location) {
  QString shown = Shown(WithFullStop(text));
  if (!location.empty()) {
    shown.prepend(QString::fromUtf8(kErrorPlace).arg(Shown(location)) + '\n');
  }
  auto box = MakeBox(QMessageBox::Critical, shown, QMessageBox::Ok);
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

}  // namespace morvane::gui
