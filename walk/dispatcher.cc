#include "walk/dispatcher.h"

#include <memory>
#include <optional>
#include <set>

#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/activity_log.h"
#include "project/project_reader.h"
#include "template/page_name.h"
#include "template/template_processor.h"

namespace morvane {
namespace {

// Modification times are compared at two-second resolution.
std::int64_t TwoSecondStep(const FileTime& time) {
  return time.seconds >= 0 ? time.seconds / 2 : (time.seconds - 1) / 2;
}

// A file to copy is unchanged when the target holds a file of that name
// (`target_is_file`) with the same modification time.
bool IsUnchanged(Platform& platform, const std::string& source, const std::string& target,
                 bool target_is_file) {
  if (!target_is_file) return false;
  const auto source_time = platform.ModTime(source);
  const auto target_time = platform.ModTime(target);
  return source_time && target_time && TwoSecondStep(*source_time) == TwoSecondStep(*target_time);
}

void CopyFile(Engine& engine, const std::string& path, const std::string& target,
              bool target_is_file, const std::string& target_dir) {
  if (!engine.replace_all && target_is_file) {
    switch (engine.ui.AskReplace(target)) {
      case ReplaceAnswer::kYes:
        break;
      case ReplaceAnswer::kYesToAll:
        engine.replace_all = true;
        break;
      case ReplaceAnswer::kNo:
      case ReplaceAnswer::kCancel:
        return;
    }
  }
  if (const auto error = engine.files.CopyInto(path, target_dir)) {
    engine.ui.ReportCopyError(path, FixedText(engine, *error));
  }
}

// Opens every language's page for the template `name`; two languages that
// would write the same page end the run before anything is written.
void OpenPages(Engine& engine, const std::string& name, const std::string& target_dir) {
  std::set<std::string> pages;
  for (const Language& language : engine.state.languages) {
    const std::string page = target_dir + "/" + PageName(name, language.suffix, engine.encoding);
    if (!pages.insert(page).second) throw RunError(FixedText(engine, kErrSamePage) + page);
  }
  for (Language& language : engine.state.languages) {
    const std::string page = target_dir + "/" + PageName(name, language.suffix, engine.encoding);
    OnFile(page, [&] { language.out_file = engine.files.OpenWrite(page, WriteMode::kPage); });
  }
}

// Opens the template `path` and gives its date to DATEFICHIER. The date
// comes from the opening, which saves a look at the file; a template whose
// date cannot be read is a date error, even when it cannot be opened either.
std::unique_ptr<LineReader> OpenTemplate(Engine& engine, const std::string& path) {
  std::unique_ptr<LineReader> reader;
  std::optional<FileTime> time;
  try {
    reader = engine.files.OpenRead(path);
    time = reader->modified();
  } catch (RunError& error) {
    if (engine.platform.ModTime(path)) {
      error.SetLocationIfEmpty(path);
      throw;
    }
  }
  // A reader that does not know its file's date asks for it.
  if (reader && !time) time = engine.platform.ModTime(path);
  if (!time) {
    ConversionError error(kErrBadDate);
    error.SetLocationIfEmpty(path);
    throw error;
  }
  engine.state.variables[kDateFichier].value = engine.platform.DateText(time->seconds, false);
  return reader;
}

void TreatTemplate(Engine& engine, const std::string& path, const std::string& name,
                   const std::string& target_dir, Pass pass) {
  RunState& state = engine.state;
  LogMessage(engine, kTagTreat + path);
  ReadProjectFile(engine, false);
  for (Language& language : state.languages) language.present = false;
  if (pass == Pass::kBuild) OpenPages(engine, name, target_dir);
  ProcessTemplate(engine, path, pass, OpenTemplate(engine, path));
  if (pass == Pass::kBuild) {
    for (Language& language : state.languages) {
      OnFile(target_dir + "/" + PageName(name, language.suffix, engine.encoding),
             [&] { language.out_file->Close(); });
      language.out_file.reset();
    }
  }
}

}  // namespace

bool MatchesPatternList(std::string_view path, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (EndsWithIgnoringCase(path, pattern)) return true;
  }
  return false;
}

void ProcessDirectoryFiles(Engine& engine, const std::string& source_dir,
                           const std::vector<DirEntry>& entries, const std::string& target_dir,
                           Pass pass) {
  RunState& state = engine.state;
  const std::string dir(RemoveTrailingSeparator(source_dir));
  for (const DirEntry& entry : entries) {
    engine.ui.PumpEvents();
    if (entry.is_directory) continue;
    const std::string path = dir + "/" + entry.name;
    if (MatchesPatternList(path, state.skip_list)) {
      LogMessage(engine, kTagSkip + path);
    } else if (MatchesPatternList(path, state.treat_list)) {
      TreatTemplate(engine, path, entry.name, target_dir, pass);
    } else if (pass == Pass::kBuild) {
      // One look at the target serves the unchanged test and the question
      // before replacing it.
      const std::string target = target_dir + "/" + entry.name;
      const bool target_is_file = engine.platform.IsFile(target);
      if (IsUnchanged(engine.platform, path, target, target_is_file)) {
        LogMessage(engine, kTagUnchanged + path);
      } else {
        LogMessage(engine, kTagCopy + path);
        CopyFile(engine, path, target, target_is_file, target_dir);
      }
    }
    if (pass == Pass::kBuild) {
      ++state.processed_count;
      // The map files, created after the count, can take the bar past 1100.
      const std::int64_t total = state.total_count > 0 ? state.total_count : 1;
      engine.ui.SetProgressPosition(
          static_cast<int>(std::int64_t{state.processed_count} * 1000 / total + 100));
    }
  }
}

}  // namespace morvane
