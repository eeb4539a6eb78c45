#ifndef MORVANE_CORE_ACTIVITY_LOG_H_
#define MORVANE_CORE_ACTIVITY_LOG_H_

#include <string>
#include <string_view>

#include "core/engine.h"

namespace morvane {

// Shows `text` as the status line, gives the heading the next colour, lets
// pending events run, then appends `text` as one line to the information
// file when the project names one. Throws IoError when the information file
// cannot be opened or written (it must exist already).
void LogMessage(Engine& engine, std::string_view text);

// The interruption asked for by closing the progress window (or Ctrl+C):
// logs the counts reached so far, then asks the program to end. Throws
// IoError like LogMessage; the end is then not requested.
void LogInterruption(Engine& engine);

// "<INF> Interruption demandee. N fichiers ... sur les T au total."
std::string InterruptionMessage(int processed, int total);

}  // namespace morvane

#endif  // MORVANE_CORE_ACTIVITY_LOG_H_
