#ifndef MORVANE_CHECK_SITE_CHECK_H_
#define MORVANE_CHECK_SITE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "check/manifest.h"
#include "check/overlay_platform.h"
#include "check/packed_paths.h"
#include "core/engine.h"
#include "core/front_end.h"
#include "core/warning.h"

namespace morvane {

// Passes everything on to another front end; a recorder below overrides
// what it looks at.
class PassingFrontEnd : public FrontEnd {
 public:
  explicit PassingFrontEnd(FrontEnd& inner) : inner_(inner) {}

  std::string ProjectPath() override { return inner_.ProjectPath(); }
  std::string CreditLine() override { return inner_.CreditLine(); }
  void ShowProgressWindow() override { inner_.ShowProgressWindow(); }
  void SetProgressPosition(int position) override { inner_.SetProgressPosition(position); }
  void SetStatusLine(const std::string& text) override { inner_.SetStatusLine(text); }
  void SetHeadingColor(std::uint32_t color) override { inner_.SetHeadingColor(color); }
  void PumpEvents() override { inner_.PumpEvents(); }
  void RequestEnd() override { inner_.RequestEnd(); }
  void ShowMessage(const std::string& text) override { inner_.ShowMessage(text); }
  ReplaceAnswer AskReplace(const std::string& target) override {
    return inner_.AskReplace(target);
  }
  void ReportCopyError(const std::string& source, const std::string& reason) override {
    inner_.ReportCopyError(source, reason);
  }
  void SetTextEncoding(TextEncoding encoding) override { inner_.SetTextEncoding(encoding); }
  void Warn(const Warning& warning) override { inner_.Warn(warning); }
  void ReportRefusedLink(const std::string& link, const std::string& target) override {
    inner_.ReportRefusedLink(link, target);
  }

 private:
  FrontEnd& inner_;
};

// Passes everything on to another front end and keeps every logged message
// and warning, so that what a run did can be told afterwards from its log.
class LogRecorder : public PassingFrontEnd {
 public:
  explicit LogRecorder(FrontEnd& inner) : PassingFrontEnd(inner) {}
  const std::vector<std::string>& log() const { return log_; }
  const std::vector<Warning>& warnings() const { return warnings_; }

  void SetStatusLine(const std::string& text) override {
    log_.push_back(text);
    PassingFrontEnd::SetStatusLine(text);
  }
  void Warn(const Warning& warning) override {
    warnings_.push_back(warning);
    PassingFrontEnd::Warn(warning);
  }

 private:
  std::vector<std::string> log_;
  std::vector<Warning> warnings_;
};

// What a run did, or would do, to one target file.
enum class Action { kNew, kChanged, kUnchanged, kCopied, kKept };

struct TargetAction {
  Action action;
  std::string path;  // the target file's full path
};

// The target files that the run of `log` made or kept, in log order: the
// pages of every template of the build pass and every copy, copied or kept
// as it was. `state` is the run's state after the run.
std::vector<TargetAction> RunActions(const RunState& state, const std::vector<std::string>& log);

// Passes everything on to another front end and keeps, as the log lines
// come, only what the manifest of a run needs: the target files that
// RunActions would tell from the whole log, one after another, those inside
// the mirror by their paths relative to it. The run's state is read from
// Follow() on; its `pass` tells the build pass.
class ManifestRecorder : public PassingFrontEnd {
 public:
  explicit ManifestRecorder(FrontEnd& inner) : PassingFrontEnd(inner) {}
  void Follow(const RunState& state) { state_ = &state; }

  void SetStatusLine(const std::string& text) override;

  // True when the run made or kept no target file.
  bool empty() const { return files_.empty(); }
  // Forgets the pages of the template that a failed run stopped in (which
  // it left as they were): the last `languages` files when the last one is
  // a page.
  void DropUnfinishedPages(std::size_t languages);
  // The files made or kept inside the mirror, relative to it, sorted, each
  // once; the recorder forgets them.
  PathPieces TakeMadeFiles();

 private:
  // What the recorder keeps of each file, one after another.
  enum FileKind : std::uint8_t { kInside = 1, kPage = 2 };
  void Add(Action action, const std::string& path);

  const RunState* state_ = nullptr;
  std::optional<std::string> mirror_;  // known from the first file on
  // The templates of the map pass, by a hash of their paths, so that only
  // a template treated in both passes gives pages, as in RunActions.
  std::vector<std::uint64_t> map_pass_;
  bool map_pass_sorted_ = false;
  std::vector<std::uint8_t> files_;  // each file's FileKind flags
  // The paths of the files inside the mirror, sorted in pieces before each
  // log line that gives files, so that those of the last such line still
  // wait for DropUnfinishedPages.
  PathPieces paths_;
};

// The mirror directory of the source root, in which the run writes.
std::string MirrorRoot(const RunState& state);
// The manifest's path for the run of `state`.
std::string ManifestPath(const RunState& state);

// The files of the target that --prune would remove and those that no run
// made, worked out from the manifest and the target as it is.
struct PrunePlan {
  std::string manifest_path;
  ManifestProblem problem = ManifestProblem::kNone;
  PathPieces made;                   // this run's files, relative to the mirror, sorted
  // Full paths, in the manifest's order: files of the manifest that this
  // run did not make and that are regular files.
  std::vector<std::string> stale;
  std::vector<std::string> foreign;  // full paths: in the mirror, made by no run
};
PrunePlan PlanPrune(Platform& platform, const RunState& state,
                    const std::vector<TargetAction>& actions);
// The same from this run's files inside the mirror, relative to it, sorted,
// each once; the mirror is searched for foreign files only when
// `find_foreign` says so.
PrunePlan PlanPrune(Platform& platform, const RunState& state, PathPieces made,
                    bool find_foreign);

// Removes the stale files of `plan` (only regular files inside the mirror),
// logging "<DEL> " and each path, then the directories this leaves empty
// that the source tree does not mirror. Returns the paths removed, relative
// to the mirror. Throws IoError when the log cannot be written.
std::vector<std::string> Prune(Engine& engine, const PrunePlan& plan);

// Writes the manifest after a run: this run's files that exist, and the
// files of the old manifest that still exist and were not pruned (its
// stale files: the others are this run's, or were no regular files).
// Returns 0 or the system's error number.
int UpdateManifest(Platform& platform, const PrunePlan& plan,
                   const std::vector<std::string>& pruned, const std::string& mirror);

// What --check prints: the run's actions, the stale and foreign files, and
// the findings.
struct CheckReport {
  std::vector<TargetAction> actions;
  PrunePlan prune;
  std::vector<Finding> findings;
};

// Looks at a run made over `overlay`: what it would change, and every
// finding of kFindingRules in the project file, the templates, their
// included files, the files it copies and the pages it writes, and the
// run's `warnings` (a file in another encoding than the project's) as
// findings of the row "encoding". `run_ok` is false when an error ended the
// run: only what was reached is looked at.
CheckReport MakeCheckReport(Engine& engine, OverlayPlatform& overlay,
                            const std::vector<std::string>& log,
                            const std::vector<Warning>& warnings, bool run_ok);

// The report as printed, in the engine's text, one LF-ended line per item:
//   WORD PATH          for each action, WORD being one of
//                      nouveau, modifié, inchangé, copié, conservé
//   périmé PATH        a file that --prune would remove
//   étranger PATH      a file of the target that no run made (it stays)
//   FILE:LINE: TEXT    a finding
// Target paths are relative to the mirror of the source root (so they read
// as the source tree's paths), source paths relative to the source root.
std::string FormatCheckReport(const CheckReport& report, const RunState& state,
                              TextEncoding encoding);

}  // namespace morvane

#endif  // MORVANE_CHECK_SITE_CHECK_H_
