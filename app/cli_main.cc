// morvane-cli: makes one run of a project, as the windows' "Gen !" does.

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "app/console_check.h"
#include "app/console_front_end.h"
#include "base/errors.h"
#include "base/messages.h"
#include "platform/posix_platform.h"
#include "preview/preview_server.h"
#include "preview/watch_loop.h"
#include "run/generation_run.h"
#include "version.h"

namespace {

// Printed on standard output by --help or -h, which then return kExitDone before any project is
// needed.
constexpr char kUsage[] =
    "Usage : morvane-cli [--quiet] [--] PROJET.mvf\n"
    "        morvane-cli [--quiet] --prune [--] PROJET.mvf\n"
    "        morvane-cli --check [--] PROJET.mvf\n"
    "        morvane-cli [--quiet] --watch|--serve [[ADRESSE:]PORT] [--] PROJET.mvf\n"
    "        morvane-cli --safe [--quiet] [--] PROJET.mvf\n"
    "Génère le site décrit par le fichier projet PROJET.mvf : les pages de\n"
    "chaque langue et les copies des autres fichiers dans le répertoire cible,\n"
    "et les plans du site map1.inc et map2.inc dans le répertoire du projet.\n"
    "\n"
    "  -q, --quiet    n'affiche pas le journal (le fichier INF est toujours écrit)\n"
    "  --check        vérifie le site sans rien écrire : ce que la génération ferait\n"
    "                 de chaque fichier cible, les fichiers périmés et étrangers, et\n"
    "                 les constats au format FICHIER:LIGNE: TEXTE\n"
    "  --prune        après une génération sans erreur, supprime de la cible les\n"
    "                 fichiers qu'une génération précédente a faits et que\n"
    "                 celle-ci ne fait plus (d'après le manifeste de la cible)\n"
    "  -w, --watch    génère, puis génère à nouveau après chaque modification des\n"
    "                 sources, du fichier projet ou d'un fichier inclus, jusqu'à\n"
    "                 Ctrl+C ; une ligne de résumé après chaque génération\n"
    "  --serve [[ADRESSE:]PORT]\n"
    "                 comme --watch, et sert le site sur http://127.0.0.1:8080/\n"
    "                 (ou à l'adresse donnée) ; les pages ouvertes dans un\n"
    "                 navigateur se rechargent après chaque génération\n"
    "  --safe         ne suit, ne copie ni ne lit aucun lien symbolique qui sort\n"
    "                 de l'arbre source (chacun est signalé une fois) : pour les\n"
    "                 sources dont on n'est pas sûr, comme une contribution ;\n"
    "                 va aussi avec --prune, --check, --watch et --serve\n"
    "  -h, --help     affiche cette aide et quitte\n"
    "  -V, --version  affiche la version et quitte\n"
    "  --             la suite est le chemin du projet, même s'il commence par \"-\"\n"
    "\n"
    "Le journal va sur la sortie standard ; les erreurs et les avertissements sur la\n"
    "sortie d'erreur. Le langage des modèles est décrit dans templates.md,\n"
    "avec la documentation de Morvane.\n"
    "Une barre de progression s'affiche quand la sortie d'erreur est un terminal.\n"
    "Ctrl+C : la génération en cours se termine puis le programme s'arrête ;\n"
    "un second Ctrl+C l'arrête aussitôt.\n"
    "\n"
    "Code de sortie : 0 génération terminée, 1 génération "
    "arrêtée par une erreur,\n"
    "2 mauvais usage, 3 (--check) constats sans erreur,\n"
    "130 interrompue par Ctrl+C puis terminée.\n"
    "Avec --watch ou --serve : 130 après Ctrl+C, 1 si la surveillance ou le\n"
    "serveur ne peut démarrer (port déjà pris).\n"
    "Les dates suivent LC_TIME et TZ ; SOURCE_DATE_EPOCH remplace la date du jour.\n";

// Runs as the SIGINT handler. It only sets the interruption flag and wakes the watch loop; the run
// itself plays the interruption later, at its next event pump.
void OnInterrupt(int) {
  morvane::ConsoleFrontEnd::RequestInterruption();
  morvane::WakeWatch();
  // A second Ctrl+C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

// Prints the reason and a short usage line on standard error and returns kExitUsage (2), so the
// parser can `return UsageError(...)` directly.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "morvane-cli: %s\n", why.c_str());
  std::fputs("Usage : morvane-cli [--quiet] [--] PROJET.mvf (--help pour l'aide)\n", stderr);
  return morvane::kExitUsage;
}

// Reads every argument in one pass, then takes one of three paths: the watch or serve loop,
// --check, or a run that keeps the manifest. Options may come in any order before "--".
int Main(int argc, char** argv) {
  using morvane::kExitDone;
  bool quiet = false;
  bool check = false;
  bool prune = false;
  bool watch = false;
  std::optional<morvane::ServeAddress> serve;
  bool safe = false;
  std::string project;
  bool have_project = false;
  bool options_done = false;
  // Each option is recognised only while `options_done` is false; after "--" every argument is
  // taken as a project path.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      // Help ends the parse where it stands: "--help --bogus" prints the help, while "--bogus
      // --help" stops at the unknown option first.
      return kExitDone;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      std::printf("morvane-cli (Morvane) %s\n", MORVANE_VERSION);
      return kExitDone;
    } else if (!options_done && (arg == "--quiet" || arg == "-q")) {
      quiet = true;
    } else if (!options_done && arg == "--check") {
      check = true;
    } else if (!options_done && arg == "--prune") {
      prune = true;
    } else if (!options_done && (arg == "--watch" || arg == "-w")) {
      watch = true;
    } else if (!options_done && arg == "--serve") {
      // The address is optional: the next argument is one when it reads as
      // one ("8081", "0.0.0.0:8081"), and is the project path otherwise.
      serve = morvane::ServeAddress();
      // When ParseServeAddress rejects the next argument, `serve` keeps the default-constructed
      // address and that argument is read as the project in the next turn of the loop.
      if (i + 1 < argc) {
        if (auto address = morvane::ParseServeAddress(argv[i + 1])) {
          serve = address;
          ++i;
        }
      }
    } else if (!options_done && arg.rfind("--serve=", 0) == 0) {
      // "--serve=" is 8 characters long. Unlike a bare --serve, a bad address here is a usage
      // error: "--serve=abc" ends with status 2.
      serve = morvane::ParseServeAddress(arg.substr(8));
      if (!serve) return UsageError("adresse incorrecte pour --serve : " + arg.substr(8));
    } else if (!options_done && arg == "--safe") {
      safe = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return UsageError("option inconnue : " + arg);
    } else if (have_project) {
      // A second argument that is not an option, such as "a.mvf b.mvf", is refused.
      return UsageError("un seul fichier projet est attendu : " + arg);
    } else {
      project = arg;
      have_project = true;
    }
  }
  // An empty argument "" sets `have_project` but is still refused here.
  if (!have_project || project.empty()) return UsageError("aucun fichier projet indiqué");
  // The runs of a watch keep no manifest and make no report.
  if ((watch || serve) && (check || prune)) {
    return UsageError("--watch et --serve ne vont ni avec --check ni avec --prune");
  }

  morvane::ConsoleFrontEnd::Options options;
  options.project_path = project;
  options.credit_line = std::string(morvane::kCreditPrefix) + MORVANE_VERSION;
  // The report of --check takes standard output, instead of the log.
  options.quiet = quiet || check;
  // --check sets `options.quiet`, and SetProgressPosition draws only when not quiet, so --check
  // never draws the bar even on a terminal.
  options.progress_bar = !quiet && isatty(STDERR_FILENO);
  morvane::ConsoleFrontEnd ui(options, stdout, stderr);
  morvane::PosixPlatform platform;
  // The same setting reaches every path below: the watch engine, --check and the run with
  // manifest.
  const morvane::OutsideLinks links =
      safe ? morvane::OutsideLinks::kRefuse : morvane::OutsideLinks::kFollow;
  // The handler is installed only once `ui` exists; a Ctrl+C before this point ends the program
  // with the default action.
  std::signal(SIGINT, OnInterrupt);
  // A reader that goes away (morvane-cli ... | head) must not kill a run
  // half way; the lines it no longer takes are dropped.
  std::signal(SIGPIPE, SIG_IGN);

  if (watch || serve) {
    // One engine serves every run of the loop. The lambdas below hold references to `engine` and
    // `ui`, which live on this stack frame until WatchAndRun returns.
    morvane::Engine engine(platform, ui);
    engine.outside_links = links;
    ui.SetInterruptHandler([&engine, &ui] { morvane::PlayInterruption(engine, ui); });
    morvane::WatchOptions watch_options;
    watch_options.quiet = quiet;
    watch_options.serve = serve;
    morvane::WatchHooks hooks;
    // Each run generates, then plays a Ctrl+C that came with no event pump after it, then erases
    // the bar before the loop prints its summary line.
    hooks.run = [&engine, &ui] {
      morvane::GenerateSite(engine);
      ui.HandlePendingInterruption();
      ui.ClearProgressBar();
    };
    hooks.report_error = [&ui](const morvane::RunError& error) {
      ui.ClearProgressBar();
      ui.ReportError(error);
    };
    hooks.report_unexpected = [&ui](std::exception_ptr error) {
      ui.ClearProgressBar();
      ui.ReportUnexpectedError(error);
      // Hands the loop the second line, the exception's own text with its full stop.
      return morvane::UnexpectedErrorLines(error).second;
    };
    hooks.interrupted = [] { return morvane::ConsoleFrontEnd::InterruptionRequested(); };
    // The loop's own exit status is returned as is; per the usage text, 130 after Ctrl+C.
    return morvane::WatchAndRun(engine, watch_options, hooks, stdout, stderr);
  }

  // `prune` only matters to RunWithManifest; with --check nothing is written.
  const int status = check ? morvane::CheckFromConsole(platform, ui, links, stdout, stderr)
                           : morvane::RunWithManifest(platform, ui, links, prune, stderr);
  // Standard output is flushed so the log or report has been written out before the status goes
  // back to `main`.
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the locale from the environment (LC_ALL, LC_TIME and the like) for the C library
  // functions the run uses.
  std::setlocale(LC_ALL, "");
  try {
    // Catches what escapes `Main` itself: failures while reading the arguments or setting up the
    // front end and platform.
    return Main(argc, argv);
  } catch (...) {
    // Outside the run (which shows its own failures): out of memory while
    // reading the arguments or setting the run up.
    std::fflush(stdout);
    morvane::ReportUnexpectedError(std::current_exception(), stderr);
    // A failure outside the run ends with kExitFailed, the same status a failed run gives.
    return morvane::kExitFailed;
  }
}
