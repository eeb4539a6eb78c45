// morvane-cli: makes one run of a project, as the windows' "Gen !" does.

#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/console_front_end.h"
#include "base/errors.h"
#include "base/messages.h"
#include "platform/posix_platform.h"
#include "run/generation_run.h"
#include "version.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

constexpr char kUsage[] =
    "Usage : morvane-cli [--quiet] [--] PROJET.mvf\n"
    "Génère le site décrit par le fichier projet PROJET.mvf : les pages de\n"
    "chaque langue et les copies des autres fichiers dans le répertoire cible,\n"
    "et les plans du site map1.inc et map2.inc dans le répertoire du projet.\n"
    "\n"
    "  -q, --quiet    n'affiche pas le journal (le fichier INF est toujours écrit)\n"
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
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  bool quiet = false;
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
  ui.SetInterruptHandler([&engine, &ui] { morvane::PlayInterruption(engine, ui); });
  std::signal(SIGINT, OnInterrupt);
  // A reader that goes away (morvane-cli ... | head) must not kill a run
  // half way; the lines it no longer takes are dropped.
  std::signal(SIGPIPE, SIG_IGN);

  int status = kExitDone;
  try {
    morvane::GenerateSite(engine);
    // Ctrl+C pressed when no event pump came after it still logs the
    // interruption, as closing the progress window after a run does.
    ui.HandlePendingInterruption();
  } catch (const morvane::RunError& error) {
    ui.ClearProgressBar();
    ui.ReportError(error);
    status = kExitFailed;
  }
  ui.ClearProgressBar();
  if (status == kExitDone && ui.end_requested()) status = kExitInterrupted;
  std::fflush(stdout);
  return status;
}
