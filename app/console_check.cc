#include "app/console_check.h"

#include <string>

#include "base/encoding.h"
#include "base/errors.h"
#include "check/overlay_platform.h"
#include "check/site_check.h"
#include "platform/system_errors.h"

namespace morvane {
namespace {

// Prints `engine_text`, in the engine's `encoding`, as UTF-8.
void PrintLine(std::FILE* stream, TextEncoding encoding, const std::string& engine_text) {
  std::fputs((ShownAsUtf8(engine_text, encoding) + "\n").c_str(), stream);
}

// Says on standard error why --prune removes nothing.
void ReportManifestProblem(const PrunePlan& plan, TextEncoding encoding, std::FILE* err) {
  switch (plan.problem) {
    case ManifestProblem::kNone:
      return;
    case ManifestProblem::kMissing:
      PrintLine(err, encoding, "morvane-cli: pas de manifeste " + plan.manifest_path +
                         " : --prune ne supprime rien");
      return;
    case ManifestProblem::kUnreadable:
    case ManifestProblem::kInvalid:
      PrintLine(err, encoding, "morvane-cli: manifeste " + plan.manifest_path +
                                   " illisible ou incomplet : --prune ne supprime rien");
      return;
  }
}

}  // namespace

int CheckFromConsole(Platform& platform, ConsoleFrontEnd& ui, OutsideLinks links, std::FILE* out,
                     std::FILE* err) {
  OverlayPlatform overlay(platform);
  LogRecorder recorder(ui);
  Engine engine(overlay, recorder);
  engine.outside_links = links;
  ui.SetInterruptHandler([&engine, &ui] { PlayInterruption(engine, ui); });
  const int status = RunFromConsole(engine, ui);
  const CheckReport report =
      MakeCheckReport(engine, overlay, recorder.log(), recorder.warnings(), status != kExitFailed);
  std::fputs(
      ShownAsUtf8(FormatCheckReport(report, engine.state, engine.encoding), engine.encoding).c_str(),
      out);
  std::fflush(out);
  if (status != kExitFailed) ReportManifestProblem(report.prune, engine.encoding, err);
  if (status != kExitDone) return status;
  return report.findings.empty() ? kExitDone : kExitFindings;
}

int RunWithManifest(Platform& platform, ConsoleFrontEnd& ui, OutsideLinks links, bool prune,
                    std::FILE* err) {
  ManifestRecorder recorder(ui);
  Engine engine(platform, recorder);
  recorder.Follow(engine.state);
  engine.outside_links = links;
  ui.SetInterruptHandler([&engine, &ui] { PlayInterruption(engine, ui); });
  int status = RunFromConsole(engine, ui);
  const RunState& state = engine.state;
  // A failed run leaves the pages of the template it stopped in as they
  // were: they are no files of this run.
  if (status == kExitFailed) recorder.DropUnfinishedPages(state.languages.size());
  // Nothing of the target is touched by a run that stopped before it made
  // anything there (no target, or a target that holds the sources).
  if (state.target_root.empty() || (status == kExitFailed && recorder.empty()) ||
      !platform.IsDirectory(MirrorRoot(state))) {
    return status;
  }
  const PrunePlan plan = PlanPrune(platform, state, recorder.TakeMadeFiles(), false);
  std::vector<std::string> pruned;
  if (prune && status == kExitDone) {
    if (plan.problem != ManifestProblem::kNone) {
      ReportManifestProblem(plan, engine.encoding, err);
    } else {
      try {
        pruned = Prune(engine, plan);
      } catch (const RunError& error) {
        ui.ReportError(error);
        status = kExitFailed;
      }
    }
  }
  if (const int error = UpdateManifest(platform, plan, pruned, MirrorRoot(state)); error != 0) {
    PrintLine(err, engine.encoding,
              "morvane-cli: manifeste " + plan.manifest_path +
                  InEncoding(" non \xE9" "crit : " + IoErrorText(error, false), engine.encoding));
  }
  return status;
}

}  // namespace morvane
