/*
 * Tests that ManifestRecorder, fed log lines one by one, keeps exactly the mirror files RunActions
 * tells from the whole log, after a whole run, a failed one and one with many files. Then checks
 * that PlanPrune and UpdateManifest carry the old manifest's stale files into the new one only
 * when that manifest is whole, and otherwise write only this run's existing files. Runs use a
 * two-language site on an in-memory platform.
 */
#include "check/site_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/messages.h"
#include "platform/memory_platform.h"
#include "tests/recording_front_end.h"

namespace morvane {
namespace {

// The pass goes with each line because the recorder reads state.pass as every line comes.
struct Line {
  Pass pass;
  std::string text;
};

// A run from /src/site into /www in two languages, "_fr" and "_en".
void SetUpTwoLanguageSite(RunState& state) {
  state.source_root = "/src/site";
  state.target_root = "/www";
  for (const char* suffix : {"_fr", "_en"}) state.languages.emplace_back().suffix = suffix;
}

// The files inside the mirror of the actions RunActions tells from a whole
// log, relative to it, sorted, each once; `drop` files taken off the end
// when the last is a page.
std::vector<std::string> FromWholeLog(const RunState& state, const std::vector<std::string>& log,
                                      std::size_t drop) {
  std::vector<TargetAction> actions = RunActions(state, log);
  // The reference applies the recorder's rule to RunActions' list: files are dropped only when the
  // last action is a page.
  if (!actions.empty() && actions.back().action == Action::kChanged) {
    actions.resize(actions.size() - std::min(actions.size(), drop));
  }
  // The trailing slash keeps the mirror itself and look-alike siblings out.
  const std::string mirror = MirrorRoot(state) + "/";
  std::vector<std::string> made;
  for (const TargetAction& action : actions) {
    if (action.path.starts_with(mirror)) made.push_back(action.path.substr(mirror.size()));
  }
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  return made;
}

TEST(ManifestRecorder, KeepsWhatRunActionsTellsFromTheWholeLog) {
  const std::string treat = kTagTreat, copy = kTagCopy, kept = kTagUnchanged;
  const std::vector<Line> map_pass = {{Pass::kMap, "<MSG> first read"},
                                      {Pass::kMap, treat + "/src/site/a.htm"},
                                      {Pass::kMap, treat + "/src/site/sub/b.htm"}};
  const std::vector<Line> build_pass = {
      {Pass::kBuild, treat + "/src/site/a.htm"},
      {Pass::kBuild, copy + "/src/site/img/x.png"},
      {Pass::kBuild, kept + "/src/site/s.css"},
      // Added between the passes: treated once, it gives no pages.
      {Pass::kBuild, treat + "/src/site/new.htm"},
      {Pass::kBuild, treat + "/src/site/sub/b.htm"}};
  struct Case {
    const char* name;
    std::size_t build_lines;  // how far the build pass went
    bool failed;
    std::size_t expected;  // files kept
  };
  // A whole run gives two pages each for a.htm and sub/b.htm plus x.png and s.css, 6 in all,
  // new.htm giving none; failing in sub/b.htm drops its 2 pages, leaving 4; stopping after s.css
  // leaves a.htm's 2 pages and both copies, 4, since the last file is no page; failing in the map
  // pass gives 0.
  const Case cases[] = {
      {"whole run", build_pass.size(), false, 6},
      {"failed in a template: its pages are dropped", build_pass.size(), true, 4},
      {"failed after a kept copy: nothing is dropped", 3, true, 4},
      {"failed in the map pass", 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingFrontEnd inner;
    ManifestRecorder recorder(inner);
    RunState state;
    SetUpTwoLanguageSite(state);
    recorder.Follow(state);
    std::vector<Line> lines = map_pass;
    lines.insert(lines.end(), build_pass.begin(), build_pass.begin() + c.build_lines);
    for (const Line& line : lines) {
      // The pass is set before each line, as a run would set it.
      state.pass = line.pass;
      recorder.SetStatusLine(line.text);
    }
    // Every line is passed on.
    ASSERT_EQ(inner.status_lines.size(), lines.size());
    if (c.failed) recorder.DropUnfinishedPages(state.languages.size());
    const std::vector<std::string> expected =
        FromWholeLog(state, inner.status_lines, c.failed ? state.languages.size() : 0);
    EXPECT_EQ(recorder.empty(), expected.empty());
    EXPECT_EQ(expected.size(), c.expected);
    EXPECT_EQ(recorder.TakeMadeFiles().ToVector(), expected);
  }
}

TEST(ManifestRecorder, DropsTheUnfinishedPagesAfterMoreFilesThanAPiece) {
  const std::string treat = kTagTreat, copy = kTagCopy;
  for (const std::size_t copies : {8190, 8191, 8192, 20000}) {
    SCOPED_TRACE(copies);
    testing::RecordingFrontEnd inner;
    ManifestRecorder recorder(inner);
    RunState state;
    SetUpTwoLanguageSite(state);
    recorder.Follow(state);
    state.pass = Pass::kMap;
    recorder.SetStatusLine(treat + "/src/site/z/last.htm");
    state.pass = Pass::kBuild;
    // In no order, and some twice.
    for (std::size_t i = 0; i < copies; ++i) {
      recorder.SetStatusLine(copy + "/src/site/d" + std::to_string(i * 7919 % 101) + "/f" +
                             std::to_string(i % (copies - 10)) + ".png");
    }
    // last.htm is treated in both passes, so its two pages are the last files recorded.
    recorder.SetStatusLine(treat + "/src/site/z/last.htm");
    // A line giving no file must not stop the pages before it from being dropped.
    recorder.SetStatusLine("<MSG> a line that gives no file");
    recorder.DropUnfinishedPages(state.languages.size());
    EXPECT_EQ(recorder.TakeMadeFiles().ToVector(),
              FromWholeLog(state, inner.status_lines, state.languages.size()));
  }
}

TEST(PlanPrune, MergesTheOldManifestIntoTheNewOnlyWhenItIsWhole) {
  RunState state;
  state.source_root = "/src/site";
  state.target_root = "/www";
  const std::string mirror = MirrorRoot(state);
  // The old manifest's files fall between and beside this run's: before
  // the first, after the last, in a directory of their own, the same.
  const std::vector<std::string_view> old = {"a.htm", "c/x.htm", "e.htm", "g.htm", "z.htm",
                                             "zz/gone.htm"};
  const std::vector<std::string> made = {"b.htm", "c.htm", "e.htm", "f/y.htm"};
  const std::string whole = FormatManifest(old);
  struct Case {
    const char* name;
    std::optional<std::string> manifest;
    ManifestProblem problem;
    std::vector<std::string> stale;  // relative to the mirror
    std::vector<std::string_view> written;
  };
  const Case cases[] = {
      {"whole", whole, ManifestProblem::kNone, {"a.htm", "c/x.htm", "z.htm"},
       // "g.htm" is no regular file, "z.htm" was pruned, "f/y.htm" never came.
       {"a.htm", "b.htm", "c.htm", "c/x.htm", "e.htm"}},
      {"cut short before its end line", whole.substr(0, whole.rfind("end ")),
       ManifestProblem::kInvalid, {}, {"b.htm", "c.htm", "e.htm"}},
      {"cut short in its end line", whole.substr(0, whole.size() - 1), ManifestProblem::kInvalid,
       {}, {"b.htm", "c.htm", "e.htm"}},
      {"missing", std::nullopt, ManifestProblem::kMissing, {}, {"b.htm", "c.htm", "e.htm"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPlatform fs;
    for (const char* file : {"a.htm", "b.htm", "c.htm", "c/x.htm", "e.htm", "z.htm"}) {
      fs.AddFile(mirror + "/" + file, "x");
    }
    fs.AddDirectory(mirror + "/g.htm");
    if (c.manifest) fs.AddFile(ManifestPath(state), *c.manifest);
    PathPieces pieces;
    for (const std::string& file : made) pieces.Add(file);
    pieces.Sort(true);
    // No foreign search is needed here, only the stale list and the merge.
    const PrunePlan plan = PlanPrune(fs, state, std::move(pieces), false);
    EXPECT_EQ(plan.problem, c.problem);
    std::vector<std::string> stale;
    for (const std::string& file : c.stale) stale.push_back(mirror + "/" + file);
    EXPECT_EQ(plan.stale, stale);
    std::vector<std::string> pruned;
    // Pruning is imitated by removing "z.htm" by hand, as Prune would.
    if (!stale.empty()) {
      fs.Remove(mirror + "/z.htm");
      pruned.push_back("z.htm");
    }
    ASSERT_EQ(UpdateManifest(fs, plan, pruned, mirror), 0);
    EXPECT_EQ(fs.ReadFile(ManifestPath(state)), FormatManifest(c.written));
  }
}

}  // namespace
}  // namespace morvane
