#ifndef MORVANE_WALK_DISPATCHER_H_
#define MORVANE_WALK_DISPATCHER_H_

#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"

namespace morvane {

// Skips, treats or (build pass) copies each file of `source_dir`, whose
// listing is `entries`, logging every decision; in the build pass every file
// advances the progress bar.
void ProcessDirectoryFiles(Engine& engine, const std::string& source_dir,
                           const std::vector<DirEntry>& entries, const std::string& target_dir,
                           Pass pass);

// True when `path` ends with one of `patterns`, ignoring ASCII case.
bool MatchesPatternList(std::string_view path, const std::vector<std::string>& patterns);

}  // namespace morvane

#endif  // MORVANE_WALK_DISPATCHER_H_
