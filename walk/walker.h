#ifndef MORVANE_WALK_WALKER_H_
#define MORVANE_WALK_WALKER_H_

#include <string>

#include "core/engine.h"

namespace morvane {

// Adds to total_count the files of `dir` and, with `recurse`, of every
// sub-directory that the walk will enter.
void CountTreeFiles(Engine& engine, const std::string& dir, bool recurse);

// Mirrors `dir` into the target tree, dispatches its files and, with
// `recurse`, walks its sub-directories depth first, keeping RACINE, CHEMIN
// and CHEMINNIVEAU. Throws RunError from the files it dispatches, and
// ConversionError when CHEMINNIVEAU holds no integer.
void WalkDirectory(Engine& engine, const std::string& dir, bool recurse, Pass pass);

// The target directory that mirrors the source directory `dir`.
std::string MirrorDirectory(const RunState& state, const std::string& dir);

// True when `dir` is the target root or the source root's mirror, which the
// walk passes over when they lie inside the source tree.
bool IsTargetDirectory(const RunState& state, const std::string& dir);

}  // namespace morvane

#endif  // MORVANE_WALK_WALKER_H_
