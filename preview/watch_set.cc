/*
 * Decides which file-system paths a watch looks at and which changes of them count as source
 * changes. WatchPath brings every path to lexical form, InitialWatchSet covers the source tree and
 * the project file, and WatchSetAfterRun rebuilds the set after each run from what that run read.
 * Concerns then filters each reported path against the set.
 */
#include "preview/watch_set.h"

#include <algorithm>

#include "base/text.h"
#include "io/temporary_file.h"
#include "platform/posix_platform.h"
#include "run/generation_run.h"
#include "walk/walker.h"

namespace morvane {
namespace {

// The prefix must end at a "/" boundary: "/a/b" and "/a/b/c" are at or below "/a/b", but "/a/bc"
// is not.
bool IsAtOrBelow(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path.size() >= dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path.size() == dir.size() || path[dir.size()] == '/');
}

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void AddOnce(std::vector<std::string>& paths, const std::string& path) {
  if (!Contains(paths, path)) paths.push_back(path);
}

}  // namespace

std::string WatchPath(const std::string& engine_path) {
  const std::string form = LexicalForm(NativePath(engine_path));
  // The root's lexical form comes back empty, which the set holds as "/".
  return form.empty() ? "/" : form;
}

bool WatchSet::IgnoresDirectory(const std::string& dir) const {
  return std::any_of(ignored_dirs.begin(), ignored_dirs.end(),
                     [&](const std::string& ignored) { return IsAtOrBelow(dir, ignored); });
}

bool WatchSet::Concerns(const std::string& path) const {
  // Ignored files and directories win over `files`, so an ignored path never counts even when it
  // is listed there.
  if (Contains(ignored_files, path) || IgnoresDirectory(path)) return false;
  // A run's own temporary file (a new map file before it takes its name).
  if (IsTemporaryName(std::string_view(path).substr(path.rfind('/') + 1))) return false;
  if (Contains(files, path)) return true;
  if (!IsAtOrBelow(path, tree)) return false;
  // A hidden directory is never walked, so nothing below one matters.
  std::size_t start = tree == "/" ? 1 : tree.size() + 1;
  while (start < path.size()) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) break;
    if (path[start] == '.') return false;
    start = slash + 1;
  }
  return true;
}

WatchSet InitialWatchSet(const std::string& project_path) {
  WatchSet set;
  const std::string root = SourceRootOf(project_path);
  set.tree = WatchPath(root);
  set.files.push_back(WatchPath(project_path));
  // The map files are ignored from the start, before any run has said where its target lies.
  set.ignored_files = {WatchPath(root + "/map1.inc"), WatchPath(root + "/map2.inc")};
  return set;
}

WatchSet WatchSetAfterRun(const std::string& project_path, const RunState& state,
                          const WatchSet& previous) {
  // Rebuilt from scratch, so an include that the project no longer names stops being watched.
  WatchSet set = InitialWatchSet(project_path);
  for (const Variable& include : state.includes) {
    if (!include.value.empty()) AddOnce(set.files, WatchPath(include.value));
  }
  if (state.target_root.empty()) {
    set.ignored_dirs = previous.ignored_dirs;
    for (const std::string& file : previous.ignored_files) AddOnce(set.ignored_files, file);
    return set;
  }
  if (!state.info_file_name.empty()) {
    AddOnce(set.ignored_files, WatchPath(state.target_root + "/" + state.info_file_name));
  }
  // The walk passes over the target root only when it lies strictly inside
  // the source tree; the target root may also be the source root itself.
  const std::string target = WatchPath(state.target_root);
  // A target equal to the tree is not ignored, since that would ignore every source.
  if (target != set.tree && IsAtOrBelow(target, set.tree)) set.ignored_dirs.push_back(target);
  const std::string mirror = WatchPath(MirrorDirectory(state, state.source_root));
  // A mirror inside the target root is already covered by its entry.
  if (mirror != set.tree && IsAtOrBelow(mirror, set.tree) && !set.IgnoresDirectory(mirror)) {
    set.ignored_dirs.push_back(mirror);
  }
  return set;
}

}  // namespace morvane
