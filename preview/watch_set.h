#ifndef MORVANE_PREVIEW_WATCH_SET_H_
#define MORVANE_PREVIEW_WATCH_SET_H_

#include <string>
#include <vector>

#include "core/run_state.h"

namespace morvane {

// What a watch looks at, as paths of the file system (UTF-8, lexical form:
// absolute, no ".", "..", repeated or trailing "/").
struct WatchSet {
  // The source root, watched with every sub-directory that a run walks.
  std::string tree;
  // Files watched one by one wherever they lie: the project file and the
  // include files.
  std::vector<std::string> files;
  // What a run writes itself, which never counts as a change: the two map
  // files and the information file...
  std::vector<std::string> ignored_files;
  // ...and the directories of the target tree that lie inside the source
  // tree (the target root, the source root's mirror), with all they hold.
  std::vector<std::string> ignored_dirs;

  // True when a change of `path` (lexical form) is a change of the sources:
  // a file or directory of the tree outside hidden and ignored directories,
  // or one of `files`; never an ignored file.
  bool Concerns(const std::string& path) const;
  // True when `dir` lies in, or is, one of `ignored_dirs`.
  bool IgnoresDirectory(const std::string& dir) const;
};

// The engine's path `engine_path` as a path of the file system in lexical
// form, as the watch set holds paths ("/" for the root).
std::string WatchPath(const std::string& engine_path);

// What to watch before a run has told more: the tree of the project file
// `project_path` (the engine's absolute path) and that file, the map files
// ignored.
WatchSet InitialWatchSet(const std::string& project_path);

// What to watch after a run of the project `project_path`, from what the run
// read: its include files, and its target root, source root mirror and
// information file, which are ignored. A run that ended before it knew its
// target (an empty target root) keeps the ignored directories and
// information file of `previous`, so that the old target tree still starts
// nothing.
WatchSet WatchSetAfterRun(const std::string& project_path, const RunState& state,
                          const WatchSet& previous);

}  // namespace morvane

#endif  // MORVANE_PREVIEW_WATCH_SET_H_
