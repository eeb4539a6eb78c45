#ifndef MORVANE_PREVIEW_WATCH_LOOP_H_
#define MORVANE_PREVIEW_WATCH_LOOP_H_

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/engine.h"
#include "preview/preview_server.h"
#include "preview/run_observer.h"
#include "preview/watcher.h"

namespace morvane {

// The front end's part in the runs of a watch.
struct WatchHooks {
  // Makes one run of the engine; throws RunError when an error ends it.
  std::function<void()> run;
  // Shows the error that ended a run; the watch goes on.
  std::function<void(const RunError&)> report_error;
  // Shows an exception other than a run error that ended a run (out of
  // memory, a fault of the program) and returns its text for the summary
  // line (UTF-8); the watch goes on. Unset, such an exception ends the watch.
  std::function<std::string(std::exception_ptr)> report_unexpected;
  // True once Ctrl+C asked for the end.
  std::function<bool()> interrupted;
};

struct WatchOptions {
  bool quiet = false;                 // no line naming the changes before a run
  std::optional<ServeAddress> serve;  // serve the site there too
  std::chrono::milliseconds settle{200};
  std::chrono::milliseconds poll_interval{300};
  // The watcher tried first; when it cannot be had or cannot watch the
  // sources, they are scanned every `poll_interval`, which is said once.
  std::function<std::unique_ptr<Watcher>(int wake_fd, std::string* why)> make_watcher =
      MakeInotifyWatcher;
};

// Exit statuses of a watch.
inline constexpr int kWatchInterrupted = 130;
inline constexpr int kWatchCannotStart = 1;

// Runs the project of `engine`, then again each time its sources change
// (the tree, the project file, the include files; never what the runs write
// themselves), until Ctrl+C; with `options.serve`, also serves the site and
// reloads the pages open in a browser after each run. After each run one
// summary line goes to `out`; a run that fails shows its error through the
// hooks and the watch goes on. The runs' text files are followed meanwhile
// (Engine::files), for the summary and to know what to watch. Returns
// kWatchInterrupted after Ctrl+C, or kWatchCannotStart, with the reason on
// `err`, when the sources cannot be watched or the server cannot listen.
int WatchAndRun(Engine& engine, const WatchOptions& options, const WatchHooks& hooks,
                std::FILE* out, std::FILE* err);

// Ends the wait of the watch under way; safe in a signal handler.
void WakeWatch();

// "[HH:MM:SS] Génération terminée en N ms ; pages écrites : N, inchangées : N ;
// fichiers copiés : N." or, for a failed run, "... arrêtée par une erreur ...
// ; erreur : TEXT" (UTF-8).
std::string SummaryLine(const std::tm& end, std::chrono::milliseconds took, const RunCounts& counts,
                        const std::optional<std::string>& error);

// "[HH:MM:SS] Modifié : PATH", or "Modifiés : " with up to three paths and
// the number of the others.
std::string ChangeLine(const std::tm& when, const std::vector<std::string>& changed);

// The site that a run built, as the preview server shows it: the source
// root's mirror, and the index pages of the first language.
ServedSite ServedSiteOf(const RunState& state);

}  // namespace morvane

#endif  // MORVANE_PREVIEW_WATCH_LOOP_H_
