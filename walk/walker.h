#ifndef MORVANE_WALK_WALKER_H_
#define MORVANE_WALK_WALKER_H_

#include <string>

#include "core/engine.h"
#include "project/project_reader.h"

namespace morvane {

// How far a walk goes.
enum class Recursion {
  kThisDirectory,  // the directory's own files only
  kWholeTree,      // and every sub-directory the walk enters, depth first
};

// Adds to total_count the files of `dir` and, for the whole tree, of every
// sub-directory that the walk will enter.
void CountTreeFiles(Engine& engine, const std::string& dir, Recursion recursion);

// Mirrors `dir` into the target tree, dispatches its files and, for the
// whole tree, walks its sub-directories depth first, keeping RACINE, CHEMIN
// and CHEMINNIVEAU. `project` is read again before every template. Throws
// RunError from the files it dispatches, and ConversionError when
// CHEMINNIVEAU holds no integer.
void WalkDirectory(Engine& engine, ProjectFile& project, const std::string& dir,
                   Recursion recursion, Pass pass);

// The target directory that mirrors the source directory `dir`.
std::string MirrorDirectory(const RunState& state, const std::string& dir);

// True when `dir` is the target root or the source root's mirror, which the
// walk passes over when they lie inside the source tree.
bool IsTargetDirectory(const RunState& state, const std::string& dir);

}  // namespace morvane

#endif  // MORVANE_WALK_WALKER_H_
