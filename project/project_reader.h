#ifndef MORVANE_PROJECT_PROJECT_READER_H_
#define MORVANE_PROJECT_PROJECT_READER_H_

#include <string>
#include <string_view>

#include "core/engine.h"

namespace morvane {

// The absolute path of the project file that the front end's project path
// names now. Throws RunError when the path has no Windows-1252 form.
const std::string& CurrentProjectPath(Engine& engine);

// Reads the project file named by the front end's current project path and
// hands every line to ParseProjectLine. `full` selects the full mode (every
// keyword acts); otherwise only VAR lines act. Throws RunError: the lines
// before the failing one have taken effect.
void ReadProjectFile(Engine& engine, bool full);

// Carries out one project line (VAR, INC, CIB, INF, MAP, SKP, TRT, LAN, by
// its first three characters). Throws ConversionError for a bad MAP value and
// IoError when the information file cannot be created.
void ParseProjectLine(Engine& engine, std::string_view line, bool full);

}  // namespace morvane

#endif  // MORVANE_PROJECT_PROJECT_READER_H_
