#ifndef MORVANE_RUN_GENERATION_RUN_H_
#define MORVANE_RUN_GENERATION_RUN_H_

#include <string>

#include "core/engine.h"

namespace morvane {

// Makes one run: shows the progress window, starts from a fresh run state,
// counts the source files, reads the project file, writes the site maps in
// the map pass and the target tree in the build pass, and logs the totals.
// Returns false, doing nothing, when a run is already under way (a second
// run asked for from inside the event pump). Throws RunError when an error
// ends the run; every file the run opened is closed by then.
bool GenerateSite(Engine& engine);

// The source root of a project file path: its directory, without a trailing
// "/" ("/x.mvf" gives the empty root, the file system's root).
std::string SourceRootOf(const std::string& project_path);

// "<INF> Et voila! N fichiers copies ou traites (sur T)."
std::string FinalMessage(int processed, int total);

}  // namespace morvane

#endif  // MORVANE_RUN_GENERATION_RUN_H_
