#include "run/generation_run.h"

#include <optional>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/activity_log.h"
#include "core/clock.h"
#include "core/target_lock.h"
#include "project/project_reader.h"
#include "walk/walker.h"

namespace morvane {
namespace {

// True when the directory `dir` is the directory `outer` or lies below it on
// disk, symbolic links followed: the parents of `dir` are climbed through
// "..", which goes to the real parent whatever path led to `dir`.
bool IsOnDiskInside(Platform& platform, const std::string& dir, const FileId& outer) {
  std::string path = dir;
  std::optional<FileId> below;
  for (;;) {
    const std::optional<FileId> id = platform.DirectoryId(path);
    // The root is its own parent; a path too long to climb further ends too.
    if (!id || id == below) return false;
    if (*id == outer) return true;
    below = id;
    path += "/..";
  }
}

// A run must never write over its own sources: refuse a missing target and a
// target whose mirror of the source root would be the source tree or hold it,
// whether the paths say so or a symbolic link leads there.
void CheckTarget(Engine& engine) {
  const RunState& state = engine.state;
  if (state.target_root.empty()) throw RunError(FixedText(engine, kErrNoTarget));
  const std::string mirror = MirrorDirectory(state, state.source_root);
  const std::optional<FileId> mirror_id = engine.platform.DirectoryId(mirror);
  if (IsSameOrInside(LexicalForm(state.source_root), LexicalForm(mirror)) ||
      (mirror_id && IsOnDiskInside(engine.platform, state.source_root, *mirror_id))) {
    throw RunError(FixedText(engine, kErrTargetHoldsSourceA) + mirror +
                   FixedText(engine, kErrTargetHoldsSourceB) + state.source_root +
                   FixedText(engine, kErrTargetHoldsSourceC));
  }
}

// Closes a map file that a failed run leaves open, so that it keeps the
// entries written before the failure. The run's own error is the one the
// user learns of, so a failure to close the file is not reported.
void CloseMapFile(std::unique_ptr<LineWriter>& file) {
  if (!file) return;
  try {
    file->Close();
  } catch (const IoError&) {
  }
  file.reset();
}

// Closes what a run still holds when it ends, by an error or not: the map
// files keep what was written to them, and a page's temporary file is
// removed, so the old page stays whole.
class RunGuard {
 public:
  explicit RunGuard(Engine& engine) : engine_(engine) {
    engine_.running = true;
    // The directories of the last run may have gone since.
    engine_.files.ForgetDirectories();
  }
  ~RunGuard() {
    RunState& state = engine_.state;
    CloseMapFile(state.map1_file);
    CloseMapFile(state.map2_file);
    for (Language& language : state.languages) language.out_file.reset();
    engine_.files.ForgetDirectories();
    engine_.platform.ReleaseTree();
    // Last, once nothing of the run is open any more.
    state.target_locks.clear();
    engine_.running = false;
  }
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  Engine& engine_;
};

// Fixes the encoding of the engine's text for the run, and tells it to the
// platform and the front end.
void SetEncoding(Engine& engine, TextEncoding encoding) {
  engine.encoding = encoding;
  engine.platform.SetTextEncoding(encoding);
  engine.ui.SetTextEncoding(encoding);
}

void Generate(Engine& engine) {
  RunGuard guard(engine);
  RunState& state = engine.state;
  FrontEnd& ui = engine.ui;

  ui.ShowProgressWindow();
  ui.SetProgressPosition(50);
  SetEncoding(engine, LookUpProjectEncoding(engine));
  const std::string today = engine.platform.DateText(Now(engine.platform), false);
  state.Reset(ui.CreditLine(), today);
  const std::string typed = ui.ProjectPath();
  if (typed.empty()) throw RunError(FixedText(engine, kErrNoProject));
  ProjectFile project(engine);
  state.project_file = project.Path();
  state.source_root = SourceRootOf(state.project_file);
  state.real_source_root = engine.platform.RealPath(state.source_root);
  engine.platform.HoldTree(state.source_root);
  state.processed_count = 0;
  state.total_count = 0;
  CountTreeFiles(engine, state.source_root, Recursion::kWholeTree);
  ui.SetProgressPosition(100);
  LogMessage(engine, FixedText(engine, kMsgFirstRead));
  project.Read(ReadMode::kFull);
  CheckTarget(engine);
  // The walk would make the target root; it is made now, so that it can
  // be locked before the map files and the pages are written.
  engine.platform.MakeDirs(state.target_root);
  LockTarget(engine);

  const std::string map1 = state.source_root + "/map1.inc";
  const std::string map2 = state.source_root + "/map2.inc";
  // The maps are new files in the place of the old ones: a link there would
  // lead the entries onto any file.
  OnFile(map1, [&] { state.map1_file = engine.files.OpenWrite(map1, WriteMode::kFresh); });
  OnFile(map2, [&] { state.map2_file = engine.files.OpenWrite(map2, WriteMode::kFresh); });
  state.pass = Pass::kMap;
  WalkDirectory(engine, project, state.source_root, Recursion::kWholeTree, Pass::kMap);
  OnFile(map1, [&] { state.map1_file->Close(); });
  state.map1_file.reset();
  OnFile(map2, [&] {
    state.map2_file->WriteLine("</td></tr></table>");
    state.map2_file->Close();
  });
  state.map2_file.reset();

  state.pass = Pass::kBuild;
  WalkDirectory(engine, project, state.source_root, Recursion::kWholeTree, Pass::kBuild);
  LogMessage(engine, FixedText(engine, FinalMessage(state.processed_count, state.total_count)));
}

}  // namespace

std::string SourceRootOf(const std::string& project_path) {
  const std::size_t slash = project_path.rfind('/');
  if (slash == std::string::npos) return "";
  std::string root = project_path.substr(0, slash + 1);
  // A "/" that ends the directory part is dropped unless another "/" comes
  // before it; then one more trailing "/" is removed.
  if (root.size() < 2 || root[root.size() - 2] != '/') root.pop_back();
  return std::string(RemoveTrailingSeparator(root));
}

std::string FinalMessage(int processed, int total) {
  return kMsgDoneA + std::to_string(processed) + kMsgDoneB + std::to_string(total) + kMsgDoneC;
}

bool GenerateSite(Engine& engine) {
  if (engine.running) return false;
  InEngineText(engine, [&] { Generate(engine); });
  return true;
}

}  // namespace morvane
