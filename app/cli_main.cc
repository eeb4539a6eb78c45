// morvane-cli: makes one run of a project, as the windows' "Gen !" does.

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/console_front_end.h"
#include "base/errors.h"
#include "base/messages.h"
#include "platform/posix_platform.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "Usage : morvane-cli [--quiet] [--] PROJET.mvf\n"
    "        morvane-cli --safe [--quiet] [--] PROJET.mvf\n"
    "Génère le site décrit par le fichier projet PROJET.mvf : les pages de\n"
    "chaque langue et les copies des autres fichiers dans le répertoire cible,\n"
    "et les plans du site map1.inc et map2.inc dans le répertoire du projet.\n"
    "\n"
    "  -q, --quiet    n'affiche pas le journal (le fichier INF est toujours écrit)\n"
    "  --safe         ne suit, ne copie ni ne lit aucun lien symbolique qui sort\n"
    "                 de l'arbre source (chacun est signalé une fois) : pour les\n"
    "                 sources dont on n'est pas sûr, comme une contribution\n"
    "  -h, --help     affiche cette aide et quitte\n"
    "  -V, --version  affiche la version et quitte\n"
    "  --             la suite est le chemin du projet, même s'il commence par \"-\"\n"
    "\n"
    "Le journal va sur la sortie standard ; les erreurs sur la sortie d'erreur.\n"
    "Une barre de progression s'affiche quand la sortie d'erreur est un terminal.\n"
    "Ctrl+C : la génération en cours se termine puis le programme s'arrête ;\n"
    "un second Ctrl+C l'arrête aussitôt.\n"
    "\n"
    "Code de sortie : 0 génération terminée, 1 génération "
    "arrêtée par une erreur,\n"
    "2 mauvais usage, 130 interrompue par Ctrl+C puis terminée.\n"
    "Les dates suivent LC_TIME et TZ ; SOURCE_DATE_EPOCH remplace la date du jour.\n";

void OnInterrupt(int) {
  morvane::ConsoleFrontEnd::RequestInterruption();
  // A second Ctrl+C ends the program at once.
  std::signal(SIGINT, SIG_DFL);
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "morvane-cli: %s\n", why.c_str());
  std::fputs("Usage : morvane-cli [--quiet] [--] PROJET.mvf (--help pour l'aide)\n", stderr);
  return morvane::kExitUsage;
}

int Main(int argc, char** argv) {
  using morvane::kExitDone;
  bool quiet = false;
  bool safe = false;
  std::string project;
  bool have_project = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      return kExitDone;
    } else if (!options_done && (arg == "--version" || arg == "-V")) {
      std::printf("morvane-cli (Morvane) %s\n", MORVANE_VERSION);
      return kExitDone;
    } else if (!options_done && (arg == "--quiet" || arg == "-q")) {
      quiet = true;
    } else if (!options_done && arg == "--safe") {
      safe = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return UsageError("option inconnue : " + arg);
    } else if (have_project) {
      return UsageError("un seul fichier projet est attendu : " + arg);
    } else {
      project = arg;
      have_project = true;
    }
  }
  if (!have_project || project.empty()) return UsageError("aucun fichier projet indiqué");

  morvane::ConsoleFrontEnd::Options options;
  options.project_path = project;
  options.credit_line = std::string(morvane::kCreditPrefix) + MORVANE_VERSION;
  options.quiet = quiet;
  options.progress_bar = !quiet && isatty(STDERR_FILENO);
  morvane::ConsoleFrontEnd ui(options, stdout, stderr);
  morvane::PosixPlatform platform;
  morvane::Engine engine(platform, ui);
  if (safe) engine.outside_links = morvane::OutsideLinks::kRefuse;
  ui.SetInterruptHandler([&engine, &ui] { morvane::PlayInterruption(engine, ui); });
  std::signal(SIGINT, OnInterrupt);
  // A reader that goes away (morvane-cli ... | head) must not kill a run
  // half way; the lines it no longer takes are dropped.
  std::signal(SIGPIPE, SIG_IGN);

  const int status = morvane::RunFromConsole(engine, ui);
  std::fflush(stdout);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    return Main(argc, argv);
  } catch (...) {
    // Outside the run (which shows its own failures): out of memory while
    // reading the arguments or setting the run up.
    std::fflush(stdout);
    morvane::ReportUnexpectedError(std::current_exception(), stderr);
    return morvane::kExitFailed;
  }
}
