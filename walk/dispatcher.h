#ifndef MORVANE_WALK_DISPATCHER_H_
#define MORVANE_WALK_DISPATCHER_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine.h"
#include "project/project_reader.h"

namespace morvane {

// What is done with the files of the directories that one pass of a walk
// visits: each is skipped, treated as a template or (build pass) copied.
class Dispatcher {
 public:
  Dispatcher(Engine& engine, ProjectFile& project, Pass pass)
      : engine_(engine), project_(project), pass_(pass) {}
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Skips, treats or (build pass) copies each file of `source_dir`, whose
  // listing is `entries`, logging every decision; in the build pass every
  // file advances the progress bar. Pages and copies go into `target_dir`,
  // the mirror directory held open.
  void ProcessDirectoryFiles(const std::string& source_dir, const std::vector<DirEntry>& entries,
                             const std::shared_ptr<Directory>& target_dir);

 private:
  void CopyFile(const std::string& path, const std::string& target, bool target_is_file,
                Directory& target_dir);
  void TreatTemplate(const std::string& path, const std::string& name,
                     const std::shared_ptr<Directory>& target_dir);

  Engine& engine_;
  ProjectFile& project_;  // read again before every template
  const Pass pass_;
  bool replace_all_ = false;  // "Yes to all" was answered during this pass
};

// True when `path` ends with one of `patterns`, ignoring ASCII case.
bool MatchesPatternList(std::string_view path, const std::vector<std::string>& patterns);

}  // namespace morvane

#endif  // MORVANE_WALK_DISPATCHER_H_
