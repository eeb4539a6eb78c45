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
// with the same modification time; `target` is its status, links not
// followed. A link there is never unchanged: the copy replaces it.
bool IsUnchanged(Platform& platform, const std::string& source,
                 const std::optional<FileStatus>& target) {
  if (!target || target->is_directory || target->is_link) return false;
  const auto source_time = platform.ModTime(source);
  return source_time && TwoSecondStep(*source_time) == TwoSecondStep(target->modified);
}

// Opens every language's page for the template `name`; two languages that
// would write the same page end the run before anything is written.
void OpenPages(Engine& engine, const std::string& name,
               const std::shared_ptr<Directory>& target_dir) {
  std::set<std::string> pages;
  for (const Language& language : engine.state.languages) {
    const std::string page =
        target_dir->PathOf(PageName(name, language.suffix, engine.encoding));
    if (!pages.insert(page).second) throw RunError(FixedText(engine, kErrSamePage) + page);
  }
  for (Language& language : engine.state.languages) {
    const std::string page = PageName(name, language.suffix, engine.encoding);
    OnFile(target_dir->PathOf(page),
           [&] { language.out_file = engine.files.OpenPage(target_dir, page); });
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

}  // namespace

bool MatchesPatternList(std::string_view path, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (EndsWithIgnoringCase(path, pattern)) return true;
  }
  return false;
}

void Dispatcher::TreatTemplate(const std::string& path, const std::string& name,
                               const std::shared_ptr<Directory>& target_dir) {
  RunState& state = engine_.state;
  LogMessage(engine_, kTagTreat + path);
  project_.Read(ReadMode::kVariablesOnly);
  for (Language& language : state.languages) language.present = false;
  if (pass_ == Pass::kBuild) OpenPages(engine_, name, target_dir);
  ProcessTemplate(engine_, path, pass_, OpenTemplate(engine_, path));
  if (pass_ == Pass::kBuild) {
    for (Language& language : state.languages) {
      OnFile(target_dir->PathOf(PageName(name, language.suffix, engine_.encoding)),
             [&] { language.out_file->Close(); });
      language.out_file.reset();
    }
  }
}

void Dispatcher::CopyFile(const std::string& path, const std::string& target,
                          bool target_is_file, Directory& target_dir) {
  if (!replace_all_ && target_is_file) {
    switch (engine_.ui.AskReplace(target)) {
      case ReplaceAnswer::kYes:
        break;
      case ReplaceAnswer::kYesToAll:
        replace_all_ = true;
        break;
      case ReplaceAnswer::kNo:
      case ReplaceAnswer::kCancel:
        return;
    }
  }
  if (const auto error = engine_.files.CopyInto(path, target_dir)) {
    engine_.ui.ReportCopyError(path, FixedText(engine_, *error));
  }
}

void Dispatcher::ProcessDirectoryFiles(const std::string& source_dir,
                                       const std::vector<DirEntry>& entries,
                                       const std::shared_ptr<Directory>& target_dir) {
  RunState& state = engine_.state;
  const std::string dir(RemoveTrailingSeparator(source_dir));
  for (const DirEntry& entry : entries) {
    engine_.ui.PumpEvents();
    if (entry.is_directory) continue;
    const std::string path = dir + "/" + entry.name;
    if (MatchesPatternList(path, state.skip_list)) {
      LogMessage(engine_, kTagSkip + path);
    } else if (MatchesPatternList(path, state.treat_list)) {
      TreatTemplate(path, entry.name, target_dir);
    } else if (pass_ == Pass::kBuild) {
      // One look at the target serves the unchanged test and the question
      // before replacing it.
      const std::optional<FileStatus> target = target_dir->Status(entry.name);
      if (IsUnchanged(engine_.platform, path, target)) {
        LogMessage(engine_, kTagUnchanged + path);
      } else {
        LogMessage(engine_, kTagCopy + path);
        CopyFile(path, target_dir->PathOf(entry.name), target && !target->is_directory,
                 *target_dir);
      }
    }
    if (pass_ == Pass::kBuild) {
      ++state.processed_count;
      // The map files, created after the count, can take the bar past 1100.
      const std::int64_t total = state.total_count > 0 ? state.total_count : 1;
      engine_.ui.SetProgressPosition(
          static_cast<int>(std::int64_t{state.processed_count} * 1000 / total + 100));
    }
  }
}

}  // namespace morvane
