/*
 * Works out, from the status lines a run logs, which target files it made, changed, copied or
 * kept, and uses this to plan and carry out the pruning of stale files and to rewrite the
 * manifest. RunActions reads a whole log afterwards, while ManifestRecorder tells the same files
 * line by line as they come, keeping only flags and mirror-relative paths. PlanPrune compares this
 * run's files with the old manifest and the mirror on disk; Prune then removes the stale files and
 * emptied directories, and UpdateManifest merges the made and stale lists into the new manifest.
 * MakeCheckReport gathers actions, the prune plan and inspection findings, which FormatCheckReport
 * turns into text.
 */
#include "check/site_check.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "check/links.h"
#include "core/activity_log.h"
#include "io/temporary_file.h"
#include "project/project_reader.h"
#include "template/page_name.h"
#include "walk/walker.h"

namespace morvane {
namespace {

// The last path component: "/a/b.htm" gives "b.htm", and a path with no slash comes back whole.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `path` relative to the directory `base`, or `path` itself when it lies
// elsewhere.
std::string Relative(const std::string& path, const std::string& base) {
  // An empty base stands for the filesystem root, so "/x/y" gives "x/y".
  if (base.empty()) return path.starts_with('/') ? path.substr(1) : path;
  // Requiring the slash after base keeps "/www2/a" from counting as inside "/www"; such a path
  // comes back whole.
  if (path.starts_with(base + "/")) return path.substr(base.size() + 1);
  return path;
}

// Strictly below dir, never dir itself; an empty dir takes in every absolute path.
bool IsInside(const std::string& path, const std::string& dir) {
  return dir.empty() ? path.starts_with('/') : path.starts_with(dir + "/");
}

// One page per language, in the order of state.languages, named by PageName from the template's
// file name and the language's suffix and placed in the mirror of the template's directory; the
// test site's two languages give two pages per template.
std::vector<std::string> PagesOf(const RunState& state, const std::string& template_path) {
  std::vector<std::string> pages;
  const std::string target_dir = MirrorDirectory(state, DirectoryOf(template_path));
  for (const Language& language : state.languages) {
    pages.push_back(target_dir + "/" + PageName(NameOf(template_path), language.suffix));
  }
  return pages;
}

// The templates of the log, in order, each once.
std::vector<std::string> TreatedTemplates(const std::vector<std::string>& log) {
  std::vector<std::string> templates;
  std::set<std::string> seen;
  for (const std::string& line : log) {
    if (!line.starts_with(kTagTreat)) continue;
    const std::string path = line.substr(std::string_view(kTagTreat).size());
    // A template treated in both passes appears twice in the log; the set lets only its first line
    // through.
    if (seen.insert(path).second) templates.push_back(path);
  }
  return templates;
}

// True when the directory `dir` lies below the directory `outer` on disk,
// symbolic links followed: its parents are climbed through "..".
bool IsOnDiskBelow(Platform& platform, const std::string& dir, const FileId& outer) {
  // Each step appends "/..", so the platform resolves it with links followed, and directory ids
  // rather than names are compared. Meeting the same id twice means the climb stopped rising
  // without reaching outer, which gives false, as does a directory that cannot be identified; the
  // loop is also bounded.
  std::string path = dir;
  std::optional<FileId> below;
  for (int depth = 0; depth < 4096; ++depth) {
    const std::optional<FileId> id = platform.DirectoryId(path);
    if (!id || id == below) return false;
    if (*id == outer) return true;
    below = id;
    path += "/..";
  }
  return false;
}

// Calls `on_file` with each file below `dir`, by its path relative to
// `base`; a directory met again below itself (a link cycle) is not entered
// twice.
template <typename OnFile>
void ForEachFileBelow(Platform& platform, const std::string& dir, const std::string& base,
                      std::vector<FileId>& on_path, OnFile& on_file) {
  std::vector<DirEntry> entries;
  // A directory that cannot be listed is skipped silently, with everything below it.
  try {
    entries = platform.List(dir);
  } catch (const RunError&) {
    return;
  }
  for (const DirEntry& entry : entries) {
    const std::string path = dir + "/" + entry.name;
    if (!entry.is_directory) {
      on_file(Relative(path, base));
    } else if (std::find(on_path.begin(), on_path.end(), entry.id) == on_path.end()) {
      on_path.push_back(entry.id);
      ForEachFileBelow(platform, path, base, on_path, on_file);
      on_path.pop_back();
    }
  }
}

bool IsRegularFile(Platform& platform, const std::string& path) {
  // No status, for a missing path, counts as not regular, just as a directory does.
  const std::optional<FileStatus> status = platform.Status(path);
  return status && status->is_regular;
}

// Reads `path` line by line through the engine's reader; a file that cannot
// be read gives nothing (the run itself reports what matters).
template <typename OnLine>
void ForEachLine(Engine& engine, const std::string& path, OnLine on_line) {
  // A RunError while opening or reading ends the walk; lines already handed to on_line stay
  // handled.
  try {
    std::unique_ptr<LineReader> reader = engine.files.OpenRead(path);
    std::string line;
    while (reader->ReadLine(line)) on_line(reader->line_number(), line);
  } catch (const RunError&) {
  }
}

}  // namespace

std::string MirrorRoot(const RunState& state) {
  return MirrorDirectory(state, state.source_root);
}

std::string ManifestPath(const RunState& state) {
  // The manifest lies in the target root, named by ManifestName from the last component of the
  // source root.
  return state.target_root + "/" + ManifestName(NameOf(state.source_root));
}

std::vector<TargetAction> RunActions(const RunState& state, const std::vector<std::string>& log) {
  std::vector<TargetAction> actions;
  std::map<std::string, int> treated;
  for (const std::string& line : log) {
    // A line matches at most one branch below; take strips the tag and gives the source path after
    // it.
    const auto take = [&](const char* tag) -> std::optional<std::string> {
      if (!line.starts_with(tag)) return std::nullopt;
      return line.substr(std::string_view(tag).size());
    };
    if (const auto path = take(kTagTreat)) {
      // A template is logged in both passes; the second time is the build.
      if (++treated[*path] != 2) continue;
      for (const std::string& page : PagesOf(state, *path)) {
        actions.push_back({Action::kChanged, page});
      }
    } else if (const auto copied = take(kTagCopy)) {
      // A copied or kept file lands in the mirror of its source directory under its own name.
      actions.push_back({Action::kCopied, MirrorDirectory(state, DirectoryOf(*copied)) + "/" +
                                              NameOf(*copied)});
    } else if (const auto kept = take(kTagUnchanged)) {
      actions.push_back(
          {Action::kKept, MirrorDirectory(state, DirectoryOf(*kept)) + "/" + NameOf(*kept)});
    }
  }
  return actions;
}

void ManifestRecorder::SetStatusLine(const std::string& text) {
  // Before Follow is called, lines pass through untouched and nothing is recorded.
  if (state_ != nullptr) {
    const RunState& state = *state_;
    const auto take = [&](const char* tag) -> std::optional<std::string> {
      if (!text.starts_with(tag)) return std::nullopt;
      return text.substr(std::string_view(tag).size());
    };
    if (const auto path = take(kTagTreat)) {
      // A template is logged in both passes; the second time is the build.
      const std::uint64_t hash = Fnv1a(*path);
      if (state.pass == Pass::kMap) {
        map_pass_.push_back(hash);
        map_pass_sorted_ = false;
      } else {
        // The hashes are sorted once, at the first build-pass line, so that each build line can
        // use binary search; a later map-pass line clears the flag and forces a new sort.
        if (!map_pass_sorted_) {
          std::sort(map_pass_.begin(), map_pass_.end());
          map_pass_sorted_ = true;
        }
        if (std::binary_search(map_pass_.begin(), map_pass_.end(), hash)) {
          // Sealing earlier paths into sorted pieces before adding this line's leaves only these
          // pages waiting, so DropUnfinishedPages can still take them off.
          paths_.Sort(false);
          for (const std::string& page : PagesOf(state, *path)) Add(Action::kChanged, page);
        }
      }
    } else if (const auto copied = take(kTagCopy)) {
      paths_.Sort(false);
      Add(Action::kCopied, MirrorDirectory(state, DirectoryOf(*copied)) + "/" + NameOf(*copied));
    } else if (const auto kept = take(kTagUnchanged)) {
      paths_.Sort(false);
      Add(Action::kKept, MirrorDirectory(state, DirectoryOf(*kept)) + "/" + NameOf(*kept));
    }
  }
  // Every line, recorded or not, reaches the inner front end.
  PassingFrontEnd::SetStatusLine(text);
}

void ManifestRecorder::Add(Action action, const std::string& path) {
  // The mirror is worked out once, at the first file; state_ is set by then, as SetStatusLine only
  // calls here after checking it.
  if (!mirror_) mirror_ = MirrorRoot(*state_);
  const bool inside = IsInside(path, *mirror_);
  if (inside) paths_.Add(Relative(path, *mirror_));
  // One flag byte per file, inside the mirror or not, lets DropUnfinishedPages count how many of
  // the last files also went into paths_; a page outside the mirror gets kPage alone.
  files_.push_back((inside ? kInside : 0) | (action == Action::kChanged ? kPage : 0));
}

void ManifestRecorder::DropUnfinishedPages(std::size_t languages) {
  // Only when the last recorded file is a page is anything dropped; a run that failed after a copy
  // or kept file loses nothing.
  if (files_.empty() || !(files_.back() & kPage)) return;
  // keep stops at zero: 5 files and 2 languages give 3, a single file gives 0.
  const std::size_t keep = files_.size() - std::min(files_.size(), languages);
  // Only the dropped files flagged kInside were added to paths_, so their count is what
  // DropWaiting takes off.
  const auto inside = static_cast<std::size_t>(std::count_if(
      files_.begin() + keep, files_.end(), [](std::uint8_t kind) { return kind & kInside; }));
  files_.resize(keep);
  // They came with the last log line that gave files: they still wait to
  // be sorted.
  paths_.DropWaiting(inside);
}

PathPieces ManifestRecorder::TakeMadeFiles() {
  // Swapping with an empty vector frees the storage of files_ rather than only clearing it.
  std::vector<std::uint8_t>().swap(files_);
  // Sort(true) gives one sorted list, each path once; exchange leaves the recorder with an empty
  // one.
  paths_.Sort(true);
  return std::exchange(paths_, PathPieces());
}

PrunePlan PlanPrune(Platform& platform, const RunState& state,
                    const std::vector<TargetAction>& actions) {
  const std::string mirror = MirrorRoot(state);
  std::vector<std::string> made;
  for (const TargetAction& action : actions) {
    // Actions outside the mirror have no place in the manifest; the rest, relative, sorted and
    // each once, become the pieces the other overload expects, with foreign files always searched
    // for.
    if (IsInside(action.path, mirror)) made.push_back(Relative(action.path, mirror));
  }
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  PathPieces pieces;
  for (const std::string& file : made) pieces.Add(file);
  pieces.Sort(true);
  return PlanPrune(platform, state, std::move(pieces), true);
}

PrunePlan PlanPrune(Platform& platform, const RunState& state, PathPieces made,
                    bool find_foreign) {
  PrunePlan plan;
  const std::string mirror = MirrorRoot(state);
  plan.manifest_path = ManifestPath(state);
  plan.made = std::move(made);
  // The manifest's files, kept only to tell the foreign ones.
  std::vector<std::string> known;
  // ReadManifest hands over each listed file as it reads, fills plan.problem and tells whether the
  // manifest was whole; a listed file is stale when this run did not make it and it is still a
  // regular file.
  const bool whole = ReadManifest(platform, plan.manifest_path, plan.problem,
                                  [&](const std::string& file) {
                                    if (find_foreign) known.push_back(file);
                                    if (!plan.made.Contains(file) &&
                                        IsRegularFile(platform, mirror + "/" + file)) {
                                      plan.stale.push_back(mirror + "/" + file);
                                    }
                                  });
  // What a manifest that proved no whole one gave counts for nothing.
  if (!whole) {
    plan.stale.clear();
    known.clear();
  }
  if (!find_foreign) return plan;
  // Sorted for the binary search in on_file.
  std::sort(known.begin(), known.end());
  std::vector<FileId> on_path;
  // Seeding on_path with the mirror's own id keeps a link back to the mirror from being walked
  // again.
  if (const auto id = platform.DirectoryId(mirror)) on_path.push_back(*id);
  const std::string info = state.target_root + "/" + state.info_file_name;
  const auto on_file = [&](const std::string& file) {
    const std::string path = mirror + "/" + file;
    // The manifest's files, this run's files, the manifest itself and the info file are not
    // foreign; when the manifest was not whole, known is empty, so every file this run did not
    // make counts as foreign.
    if (plan.made.Contains(file) || std::binary_search(known.begin(), known.end(), file) ||
        path == plan.manifest_path || (!state.info_file_name.empty() && path == info)) {
      return;
    }
    plan.foreign.push_back(path);
  };
  ForEachFileBelow(platform, mirror, mirror, on_path, on_file);
  return plan;
}

std::vector<std::string> Prune(Engine& engine, const PrunePlan& plan) {
  Platform& platform = engine.platform;
  const RunState& state = engine.state;
  const std::string mirror = MirrorRoot(state);
  std::vector<std::string> pruned;
  const std::optional<FileId> mirror_id = platform.DirectoryId(mirror);
  // Without a mirror directory nothing can be removed, and the list stays empty.
  if (!mirror_id) return pruned;
  std::set<std::string> dirs;
  for (const std::string& path : plan.stale) {
    // Only a regular file whose directory is truly inside the mirror, links
    // followed, is the program's to remove.
    if (!IsInside(path, mirror) || !IsRegularFile(platform, path) ||
        !IsOnDiskBelow(platform, DirectoryOf(path), *mirror_id)) {
      continue;
    }
    platform.Remove(path);
    // Remove is judged by Status afterwards: a file still present is neither reported nor logged,
    // and its directories are not queued.
    if (platform.Status(path)) continue;
    pruned.push_back(Relative(path, mirror));
    LogMessage(engine, kTagDelete + path);
    // Every ancestor below the mirror is queued, never the mirror itself: for a mirror M,
    // M/a/b/f.htm queues M/a/b and M/a.
    for (std::string dir = DirectoryOf(path); IsInside(dir, mirror); dir = DirectoryOf(dir)) {
      dirs.insert(dir);
    }
  }
  // The deepest first, so that a parent is looked at once its children are
  // gone. A directory that mirrors a source directory stays: runs make it.
  std::vector<std::string> ordered(dirs.begin(), dirs.end());
  std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    // More slashes sort first; directories of equal depth cannot contain each other, so their
    // order does not matter.
    return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
  });
  for (const std::string& dir : ordered) {
    if (platform.IsDirectory(state.source_root + "/" + Relative(dir, mirror))) continue;
    std::vector<DirEntry> entries;
    try {
      entries = platform.List(dir);
    } catch (const RunError&) {
      continue;
    }
    // Only a directory left empty goes; one that cannot be listed stays.
    if (!entries.empty()) continue;
    platform.RemoveDirectory(dir);
    // Only a directory actually gone is logged.
    if (!platform.Status(dir)) LogMessage(engine, kTagDelete + dir);
  }
  return pruned;
}

int UpdateManifest(Platform& platform, const PrunePlan& plan,
                   const std::vector<std::string>& pruned, const std::string& mirror) {
  // This run's files and the stale ones, both sorted, are merged as they
  // are written.
  const auto sorted_views = [](const std::vector<std::string>& paths, std::size_t skip) {
    std::vector<std::string_view> views;
    views.reserve(paths.size());
    // Stale paths are full, so the mirror and its slash are cut off; pruned paths are already
    // relative. The views point into plan.stale and pruned, which outlive them.
    for (const std::string& path : paths) views.push_back(std::string_view(path).substr(skip));
    std::sort(views.begin(), views.end());
    views.erase(std::unique(views.begin(), views.end()), views.end());
    return views;
  };
  const std::vector<std::string_view> stale = sorted_views(plan.stale, mirror.size() + 1);
  const std::vector<std::string_view> gone = sorted_views(pruned, 0);
  ManifestWriter writer(platform, plan.manifest_path);
  // Every file is looked at below the mirror.
  const HeldTree held(platform, mirror);
  const auto add = [&](std::string_view file) {
    // A file is written only when it was not pruned and is still a regular file, so made files
    // that never came and stale ones that became directories drop out.
    if (!std::binary_search(gone.begin(), gone.end(), file) &&
        IsRegularFile(platform, mirror + "/" + std::string(file))) {
      writer.Add(file);
    }
  };
  PathPieces::Cursor made(plan.made);
  bool more_made = made.Next();
  auto next_stale = stale.begin();
  while (more_made || next_stale != stale.end()) {
    // A two-way merge of sorted lists: made wins when stale is spent or its path sorts first or
    // equal, and on equality both advance, so a shared path is written once. Made {b, e} and stale
    // {a, e} write a, b, e.
    if (next_stale == stale.end() || (more_made && made.path() <= *next_stale)) {
      if (next_stale != stale.end() && made.path() == *next_stale) ++next_stale;
      add(made.path());
      more_made = made.Next();
    } else {
      add(*next_stale++);
    }
  }
  return writer.Finish();
}

CheckReport MakeCheckReport(Engine& engine, OverlayPlatform& overlay,
                            const std::vector<std::string>& log,
                            const std::vector<Warning>& warnings, bool run_ok) {
  const RunState& state = engine.state;
  CheckReport report;
  const std::string mirror = MirrorRoot(state);
  const std::string& root = state.source_root;
  // After a failed run the report has no actions, and report.prune stays default, with no stale
  // files.
  if (run_ok) {
    report.actions = RunActions(state, log);
    for (TargetAction& action : report.actions) {
      if (action.action != Action::kChanged) continue;
      // A changed page with no file on the real platform is new; one that exists but that the
      // overlay did not write is unchanged.
      if (!overlay.real().Status(action.path)) {
        action.action = Action::kNew;
      } else if (overlay.ChangeAt(action.path) != OverlayPlatform::Change::kWritten) {
        action.action = Action::kUnchanged;
      }
    }
    report.prune = PlanPrune(overlay, state, report.actions);
  }

  SiteFacts facts;
  facts.encoding = engine.encoding;
  for (const Variable& variable : state.variables) facts.variables.insert(variable.name);
  for (const Language& language : state.languages) facts.languages.push_back(language.code);
  for (const Variable& include : state.includes) facts.includes.insert(include.name);
  const std::vector<std::string> templates = TreatedTemplates(log);
  for (const std::string& path : templates) {
    // emplace keeps the first template that claims a page.
    for (const std::string& page : PagesOf(state, path)) facts.page_owners.emplace(page, path);
  }
  const std::set<std::string> stale(report.prune.stale.begin(), report.prune.stale.end());
  // Links are resolved lexically; the files are known by the paths the run
  // formed, which begin with the mirror as the project names it.
  const std::string lexical_mirror = LexicalForm(mirror);
  // The lambda captures locals by reference, so it may only be called while this function runs.
  // The resolved mirror maps to the mirror itself; anything below it is re-rooted on the mirror as
  // the run named it.
  facts.link_target = [&](const std::string& resolved) {
    if (!IsSameOrInside(resolved, lexical_mirror)) return SiteFacts::Target::kOutside;
    const std::string path =
        resolved == lexical_mirror ? mirror : mirror + "/" + Relative(resolved, lexical_mirror);
    if (stale.contains(path)) return SiteFacts::Target::kStale;
    // Asking the overlay makes files the run would write count as present.
    return overlay.Status(path) ? SiteFacts::Target::kPresent : SiteFacts::Target::kMissing;
  };

  const auto add = [&](const std::string& file, int line, std::vector<std::string> texts) {
    for (std::string& text : texts) report.findings.push_back({file, line, std::move(text)});
  };
  const auto scan = [&](const std::string& path, Scope scope) {
    const std::string shown = Relative(path, root);
    ForEachLine(engine, path, [&](int number, const std::string& line) {
      add(shown, number, Inspect(scope, {facts, path, line}));
    });
  };

  std::string project_path;
  // A project file that cannot be found leaves project_path empty, and nothing is scanned for it.
  try {
    ProjectFile project(engine);
    project_path = project.Path();
  } catch (const RunError&) {
  }
  if (!project_path.empty()) scan(project_path, Scope::kProjectLine);
  for (const std::string& path : templates) {
    scan(path, Scope::kTemplateLine);
    add(Relative(path, root), 1,
        Inspect(Scope::kTemplate, {facts, path, path, {}, PagesOf(state, path)}));
  }
  std::set<std::string> included;
  for (const Variable& include : state.includes) {
    const std::string& path = include.value;
    // Two fixed include files of the source root are never scanned.
    if (path == root + "/map1.inc" || path == root + "/map2.inc") continue;
    // Each include path is scanned once, and only when it is a regular file on the real platform.
    if (!included.insert(path).second || !IsRegularFile(engine.platform, path)) continue;
    scan(path, Scope::kTemplateLine);
  }
  // A warning about a whole file concerns its first line.
  for (const Warning& warning : warnings) {
    add(Relative(warning.file, root), std::max(warning.line, 1), {warning.text});
  }
  for (const LeavingLink& link : state.leaving_links) {
    add(Relative(link.path, root), 1, {LeavingLinkText(link, engine.outside_links, engine.encoding)});
  }
  for (const std::string& line : log) {
    for (const char* tag : {kTagCopy, kTagUnchanged}) {
      if (!line.starts_with(tag)) continue;
      const std::string path = line.substr(std::string_view(tag).size());
      add(Relative(path, root), 1, Inspect(Scope::kPublishedFile, {facts, path, path}));
    }
  }
  for (const TargetAction& action : report.actions) {
    // Only pages are read for links; copied and kept files are not.
    if (action.action != Action::kNew && action.action != Action::kChanged &&
        action.action != Action::kUnchanged) {
      continue;
    }
    // Reading through the overlay gives a page as this run would write it.
    const std::optional<std::string> page = overlay.ReadFile(action.path);
    if (!page) continue;
    const std::string dir = DirectoryOf(action.path);
    for (const PageLink& link : ExtractLinks(ShownAsUtf8(*page, engine.encoding))) {
      // The URL in the engine's text, as the paths it is looked up among.
      const std::string url = engine.encoding == TextEncoding::kUtf8
                                  ? link.url
                                  : Utf8ToCp1252(link.url).value_or(PrintableCp1252(link.url));
      const std::optional<std::string> target = ResolveLink(dir, url);
      if (!target) continue;
      // Page findings are shown relative to the mirror, source findings relative to the source
      // root.
      add(Relative(action.path, mirror), link.line,
          Inspect(Scope::kPageLink, {facts, action.path, url, *target}));
    }
  }
  return report;
}

std::string FormatCheckReport(const CheckReport& report, const RunState& state,
                              TextEncoding encoding) {
  const std::string mirror = MirrorRoot(state);
  std::string text;
  for (const TargetAction& action : report.actions) {
    static constexpr const char* kWords[] = {"nouveau   ", "modifi\xE9   ", "inchang\xE9  ",
                                             "copi\xE9     ", "conserv\xE9  "};
    // kWords is indexed by the Action's value, so its order must follow the enum: kNew, kChanged,
    // kUnchanged, kCopied, kKept; each word is padded to one width.
    text += InEncoding(kWords[static_cast<int>(action.action)], encoding) +
            Relative(action.path, mirror) + "\n";
  }
  for (const std::string& path : report.prune.stale) {
    text += InEncoding("p\xE9rim\xE9    ", encoding) + Relative(path, mirror) + "\n";
  }
  for (const std::string& path : report.prune.foreign) {
    text += InEncoding("\xE9tranger  ", encoding) + Relative(path, mirror) + "\n";
  }
  for (const Finding& finding : report.findings) {
    // Findings come last, after the actions, stale and foreign files.
    text += finding.file + ":" + std::to_string(finding.line) + ": " + finding.text + "\n";
  }
  return text;
}

}  // namespace morvane
