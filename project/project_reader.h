#ifndef MORVANE_PROJECT_PROJECT_READER_H_
#define MORVANE_PROJECT_PROJECT_READER_H_

#include <string>
#include <string_view>

#include "core/engine.h"

namespace morvane {

// Which lines of a project file take effect.
enum class ReadMode {
  kFull,           // every keyword acts
  kVariablesOnly,  // only VAR lines act
};

// The project file that the front end's project path names, read at the
// start of a run and again before every template. One object serves one
// run.
class ProjectFile {
 public:
  explicit ProjectFile(Engine& engine) : engine_(engine) {}
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;

  // The absolute path of the project file that the front end's project path
  // names now. Throws RunError when the path has no Windows-1252 form.
  const std::string& Path();

  // Reads the project file named by the front end's current project path
  // and hands every line to ParseProjectLine. Throws RunError: the lines
  // before the failing one have taken effect.
  void Read(ReadMode mode);

 private:
  Engine& engine_;
  // The project path as last typed, and the absolute path the platform made
  // of it. The program never changes its current directory, so during a run
  // the same text always gives the same path: it is worked out again only
  // when the text changes.
  std::string typed_;
  std::string path_;
};

// Carries out one project line (VAR, INC, CIB, INF, MAP, SKP, TRT, LAN, by
// its first three characters). Throws ConversionError for a bad MAP value and
// IoError when the information file cannot be created.
void ParseProjectLine(Engine& engine, std::string_view line, ReadMode mode);

}  // namespace morvane

#endif  // MORVANE_PROJECT_PROJECT_READER_H_
