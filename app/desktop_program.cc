#include "app/desktop_program.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QUrl>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/activity_log.h"
#include "base/errors.h"
#include "run/generation_run.h"
#include "base/messages.h"
#include "version.h"
#include "walk/walker.h"

namespace morvane::gui {

namespace {

constexpr char kUsage[] =
    "Usage : morvane [--] [PROJET.mvf]\n"
    "Ouvre la fen\u00EAtre de Morvane, qui g\u00E9n\u00E8re le site d\u00E9crit par un fichier "
    "projet :\n"
    "les pages de chaque langue et les copies des autres fichiers dans le\n"
    "r\u00E9pertoire cible, et les plans du site map1.inc et map2.inc dans le\n"
    "r\u00E9pertoire du projet. Avec PROJET.mvf, la g\u00E9n\u00E9ration se fait aussit\u00F4t "
    "et le\n"
    "programme se ferme ; si elle \u00E9choue, l'erreur s'affiche et la fen\u00EAtre reste\n"
    "ouverte.\n"
    "\n"
    "  -h, --help     affiche cette aide et quitte\n"
    "  -V, --version  affiche la version et quitte\n"
    "  --             la suite est le chemin du projet, m\u00EAme s'il commence par \"-\"\n"
    "\n"
    "Les options de Qt (par exemple -platform offscreen) sont accept\u00E9es aussi.\n"
    "Pour g\u00E9n\u00E9rer sans fen\u00EAtre : morvane-cli.\n";

int PrintHelp() {
  std::fputs(kUsage, stdout);
  return kExitDone;
}

int PrintVersion() {
  std::printf("morvane (Morvane) %s\n", MORVANE_VERSION);
  return kExitDone;
}

// Qt's own texts, those of the file dialog and of the standard buttons, in
// French like the windows. Where the translations are not installed they
// stay in English.
std::unique_ptr<QTranslator> InstallQtFrench() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QLocale::French), "qt", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  QCoreApplication::installTranslator(translator.get());
  return translator;
}

// What "Ouvrir le site" opens after a run: the page in the first language of
// the source root's mirror (its index page) when the run wrote one, else the
// mirror directory itself.
QUrl BuiltSiteUrl(Engine& engine) {
  const RunState& state = engine.state;
  std::string site = MirrorDirectory(state, state.source_root);
  if (!state.languages.empty()) {
    for (const char* extension : {".htm", ".html"}) {
      const std::string page = site + "/index" + state.languages.front().suffix + extension;
      if (engine.platform.IsFile(page)) {
        site = page;
        break;
      }
    }
  }
  const std::string native = NativePath(site, engine.encoding);
  return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(native)));
}

bool IsHelp(const QString& argument) { return argument == "--help" || argument == "-h"; }
bool IsVersion(const QString& argument) { return argument == "--version" || argument == "-V"; }

}  // namespace

DesktopArguments ParseDesktopArguments(const QStringList& arguments) {
  DesktopArguments parsed;
  bool options_done = false;
  bool have_project = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (!options_done && argument == "--") {
      options_done = true;
    } else if (!options_done && IsHelp(argument)) {
      parsed.action = DesktopArguments::Action::kHelp;
      return parsed;
    } else if (!options_done && IsVersion(argument)) {
      parsed.action = DesktopArguments::Action::kVersion;
      return parsed;
    } else if (!options_done && argument.size() > 1 && argument.startsWith('-')) {
      parsed.action = DesktopArguments::Action::kUsageError;
      parsed.error = QString("option inconnue : %1").arg(argument);
      return parsed;
    } else if (!have_project) {
      // Further arguments are ignored, as they always were.
      parsed.project = argument;
      have_project = true;
    }
  }
  return parsed;
}

int HandleOptionWithoutDisplay(int argc, char** argv) {
  if (argc != 2) return -1;
  const QString argument = QString::fromLocal8Bit(argv[1]);
  if (IsHelp(argument)) return PrintHelp();
  if (IsVersion(argument)) return PrintVersion();
  return -1;
}

QIcon ProgramIcon() {
  QIcon icon(":/morvane.svg");
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    icon.addFile(QString(":/icons/hicolor/%1x%1/morvane.png").arg(size), QSize(size, size));
  }
  return icon;
}

int RunDesktopProgram(const QStringList& arguments) {
  const DesktopArguments parsed = ParseDesktopArguments(arguments);
  switch (parsed.action) {
    case DesktopArguments::Action::kHelp:
      return PrintHelp();
    case DesktopArguments::Action::kVersion:
      return PrintVersion();
    case DesktopArguments::Action::kUsageError:
      std::fprintf(stderr, "morvane: %s\nUsage : morvane [--] [PROJET.mvf] (--help pour l'aide)\n",
                   parsed.error.toLocal8Bit().constData());
      return kExitUsage;
    case DesktopArguments::Action::kStart:
      break;
  }
  DesktopProgram program(parsed.project);
  return program.Exec();
}

DesktopProgram::DesktopProgram(const QString& project, ModalHooks hooks)
    : qt_french_(InstallQtFrench()),
      first_argument_(project),
      hooks_(std::move(hooks)),
      settings_("morvane", "morvane"),
      ui_(hooks_),
      engine_(platform_, ui_),
      main_window_(
          FromEngine(ui_.CreditLine()),
          MainWindowActions{[this] { return Generate(); }, [this] { ui_.RequestEnd(); },
                            [this](QFileDialog& dialog) { return hooks_.run_file_dialog(dialog); }},
          &settings_),
      progress_window_([this] { return CloseProgressWindow(); }, &main_window_) {
  QGuiApplication::setApplicationDisplayName(kAppTitle);
  QGuiApplication::setDesktopFileName("morvane");
  QGuiApplication::setWindowIcon(ProgramIcon());
  // The program ends only on an end request, never because a window closed.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ui_.SetWindows(&main_window_, &progress_window_);
}

void DesktopProgram::Start() { main_window_.ShowAtStartUp(first_argument_); }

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
    // A run refused because another is under way makes nothing and leaves
    // that run's window alone.
    made = GenerateSite(engine_);
    if (made) OfferSite(BuiltSiteUrl(engine_));
  } catch (const RunError& error) {
    ui_.ShowError(error.what(), error.location());
    done = false;
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    done = false;
  }
  // Never in the middle of a run: the warnings come once it is over.
  if (made) ui_.ShowWarnings();
  return done;
}

void DesktopProgram::OfferSite(const QUrl& site) {
  if (!hooks_.open_url) return;
  progress_window_.OfferSite([this, site] {
    if (hooks_.open_url(site)) return;
    QMessageBox box(QMessageBox::Warning, kAppTitle,
                    QString::fromUtf8(kSiteNotOpened).arg(site.toLocalFile()), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    hooks_.run_box(box);
  });
}

bool DesktopProgram::CloseProgressWindow() {
  try {
    LogInterruption(engine_);
    return true;
  } catch (const RunError& error) {
    ui_.ShowError(error.what(), error.location());
    return false;
  } catch (const std::exception& error) {
    ui_.ShowError(error.what());
    return false;
  }
}

}  // namespace morvane::gui
