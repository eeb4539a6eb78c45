#ifndef MORVANE_APP_CONSOLE_CHECK_H_
#define MORVANE_APP_CONSOLE_CHECK_H_

#include <cstdio>

#include "app/console_front_end.h"
#include "core/engine.h"
#include "platform/platform.h"

namespace morvane {

// Exit status of --check when the run would end well but findings were made.
inline constexpr int kExitFindings = 3;

// --check: makes the run over an overlay of `platform`, so that nothing is
// written, then prints the report on `out`. Returns kExitFailed when the run
// would end with an error (shown on standard error as a run shows it),
// kExitFindings when there are findings, kExitInterrupted after Ctrl+C,
// else kExitDone. `links` says what the run does with links that leave the
// source tree.
int CheckFromConsole(Platform& platform, ConsoleFrontEnd& ui, OutsideLinks links, std::FILE* out,
                     std::FILE* err);

// A normal run that keeps the manifest of the files it made up to date and,
// with `prune`, once it has ended without error, removes the files an
// earlier run made that this one did not. Returns the run's exit status.
int RunWithManifest(Platform& platform, ConsoleFrontEnd& ui, OutsideLinks links, bool prune,
                    std::FILE* err);

}  // namespace morvane

#endif  // MORVANE_APP_CONSOLE_CHECK_H_
