#include "walk/walker.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/source_links.h"
#include "walk/dispatcher.h"

namespace morvane {
namespace {

// Directories from the root down to the one being visited, so that a
// symbolic link back to one of them is not entered again.
using Ancestors = std::vector<FileId>;

// True when the sub-directory `entry` of `dir` is one the walk enters: not
// hidden, not already on the path from the root.
bool Enters(const DirEntry& entry, const Ancestors& ancestors) {
  return entry.is_directory && !entry.hidden &&
         std::find(ancestors.begin(), ancestors.end(), entry.id) == ancestors.end();
}

// The entries of `dir` that the walk sees. In a UTF-8 project the names come
// as the file system gives them, and one that is not valid UTF-8 ends the
// run; a hidden directory, which is never entered, may bear any name. A link
// that leads out of the source tree is left out when the run refuses such
// links; every such link is noted, whatever the run does with it.
std::vector<DirEntry> ListDirectory(Engine& engine, const std::string& dir) {
  std::vector<DirEntry> entries = engine.platform.List(dir);
  if (engine.encoding == TextEncoding::kUtf8) {
    for (const DirEntry& entry : entries) {
      if ((entry.is_directory && entry.hidden) || IsValidUtf8(entry.name)) continue;
      throw RunError(FixedText(engine, kErrInvalidUtf8Name) + dir + "/" +
                     EscapeInvalidUtf8(entry.name));
    }
  }
  std::erase_if(entries, [&](const DirEntry& entry) {
    return entry.is_link && RefusesLink(engine, dir + "/" + entry.name);
  });
  return entries;
}

void CountTree(Engine& engine, const std::string& dir, Recursion recursion, Ancestors& ancestors) {
  const std::vector<DirEntry> entries = ListDirectory(engine, dir);
  for (const DirEntry& entry : entries) {
    engine.ui.PumpEvents();
    if (!entry.is_directory) ++engine.state.total_count;
  }
  if (recursion == Recursion::kThisDirectory) return;
  for (const DirEntry& entry : entries) {
    if (!Enters(entry, ancestors)) continue;
    ancestors.push_back(entry.id);
    CountTree(engine, dir + "/" + entry.name, recursion, ancestors);
    ancestors.pop_back();
    engine.ui.PumpEvents();
  }
}

void SetLevel(Variable& level, int step, TextEncoding encoding) {
  level.value = std::to_string(static_cast<std::int64_t>(ParseInt(level.value, encoding)) + step);
}

// Opens the mirror `name` of a sub-directory in the target directory
// `parent`, making it when missing, without following a link: a link there
// could lead the pages and copies out of the target tree, and ends the run.
// A directory that cannot be made or opened otherwise stands in as
// unreachable, and the pages written there fail as they always did.
std::shared_ptr<Directory> OpenMirror(Directory& parent, const std::string& name) {
  Opened<Directory> opened = parent.OpenDirectory(name, true);
  if (opened.error == ELOOP) {
    // A fixed text, which the run gives in the project's encoding.
    IoError error(kErrLinkRefused);
    error.SetLocationIfEmpty(parent.PathOf(name));
    throw error;
  }
  if (opened.error != 0) return UnreachableDirectory(parent.PathOf(name), opened.error);
  return std::move(opened.file);
}

// `targets` are the target root and the root's mirror on disk: the walk
// passes over them when they lie in the source tree under another name.
// `target` is the mirror of `dir`, held open.
void Walk(Engine& engine, Dispatcher& dispatcher, const std::string& dir,
          const std::shared_ptr<Directory>& target, Recursion recursion, Ancestors& ancestors,
          const std::vector<FileId>& targets) {
  RunState& state = engine.state;
  // One listing serves the directory's files and then its sub-directories.
  const std::vector<DirEntry> entries = ListDirectory(engine, dir);
  dispatcher.ProcessDirectoryFiles(dir, entries, target);
  if (recursion == Recursion::kThisDirectory) return;
  for (const DirEntry& entry : entries) {
    if (!Enters(entry, ancestors)) continue;
    const std::string sub = dir + "/" + entry.name;
    if (IsTargetDirectory(state, sub) ||
        std::find(targets.begin(), targets.end(), entry.id) != targets.end()) {
      continue;
    }
    std::vector<Variable>& vars = state.variables;
    SetLevel(vars[kCheminNiveau], +1, engine.encoding);
    vars[kRacine].value.insert(0, "../");
    const std::string saved_path = vars[kChemin].value;
    vars[kChemin].value += entry.name + "/";
    ancestors.push_back(entry.id);
    Walk(engine, dispatcher, sub, OpenMirror(*target, entry.name), recursion, ancestors, targets);
    ancestors.pop_back();
    // The variables are put back by cutting, from the copy and by counting,
    // so a value that a template changed meanwhile is worked on as it is.
    vars[kRacine].value = std::string(CopyFrom(vars[kRacine].value, 4));
    vars[kChemin].value = saved_path;
    SetLevel(vars[kCheminNiveau], -1, engine.encoding);
    engine.ui.PumpEvents();
  }
}

// Opens the mirror of the walk's first directory `dir`, making every
// missing level. The target root is followed wherever it leads, as the
// project names it; below it no link is.
std::shared_ptr<Directory> OpenFirstMirror(Engine& engine, const std::string& dir) {
  const RunState& state = engine.state;
  engine.platform.MakeDirs(state.target_root);
  Opened<Directory> root = engine.platform.OpenDirectory(state.target_root);
  std::shared_ptr<Directory> mirror =
      root.file ? std::move(root.file) : UnreachableDirectory(state.target_root, root.error);
  const std::string mirror_path = MirrorDirectory(state, dir);
  std::string_view rest = mirror_path;
  rest.remove_prefix(std::min(rest.size(), state.target_root.size()));
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the "/" before the name
    const std::size_t slash = rest.find('/');
    mirror = OpenMirror(*mirror, std::string(rest.substr(0, slash)));
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash);
  }
  return mirror;
}

Ancestors RootAncestors(Engine& engine, const std::string& dir) {
  Ancestors ancestors;
  if (const auto id = engine.platform.DirectoryId(dir)) ancestors.push_back(*id);
  return ancestors;
}

}  // namespace

void CountTreeFiles(Engine& engine, const std::string& dir, Recursion recursion) {
  const std::string root(RemoveTrailingSeparator(dir));
  Ancestors ancestors = RootAncestors(engine, root);
  CountTree(engine, root, recursion, ancestors);
}

void WalkDirectory(Engine& engine, ProjectFile& project, const std::string& dir,
                   Recursion recursion, Pass pass) {
  const std::string root(RemoveTrailingSeparator(dir));
  Ancestors ancestors = RootAncestors(engine, root);
  // The mirror is made first, so that the target directories can be known
  // by their identity from the start: a symbolic link can lead into them.
  const std::shared_ptr<Directory> mirror = OpenFirstMirror(engine, root);
  std::vector<FileId> targets;
  for (const std::string& target :
       {engine.state.target_root, MirrorDirectory(engine.state, engine.state.source_root)}) {
    if (const auto id = engine.platform.DirectoryId(target)) targets.push_back(*id);
  }
  Dispatcher dispatcher(engine, project, pass);
  Walk(engine, dispatcher, root, mirror, recursion, ancestors, targets);
}

std::string MirrorDirectory(const RunState& state, const std::string& dir) {
  const std::string& root = state.source_root;
  const std::size_t slash = root.rfind('/');
  const std::string root_name = slash == std::string::npos ? root : root.substr(slash + 1);
  const std::string tail = dir.substr(std::min(dir.size(), root.size()));
  // The mirror lies under the source root's own name; a root without a name
  // (the file system's root) mirrors onto the target root itself.
  std::string relative = root_name + tail;
  if (root_name.empty() && !tail.empty()) relative = tail.substr(1);
  return std::string(RemoveTrailingSeparator(state.target_root + "/" + relative));
}

bool IsTargetDirectory(const RunState& state, const std::string& dir) {
  const std::string form = LexicalForm(dir);
  return form == LexicalForm(state.target_root) ||
         form == LexicalForm(MirrorDirectory(state, state.source_root));
}

}  // namespace morvane
