#ifndef MORVANE_PROJECT_PROJECT_READER_H_
#define MORVANE_PROJECT_PROJECT_READER_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "core/engine.h"

namespace morvane {

// Which lines of a project file take effect.
enum class ReadMode {
  kFull,           // every keyword acts
  kVariablesOnly,  // only VAR lines act
};

// The encoding that the project file named by the front end's project path
// declares: a first look at the file before anything else of the run, in
// which the last "ENC" line decides (a byte-order mark at the file's start
// is passed over). A file that cannot be read, or whose last ENC value is
// unknown, is Windows-1252 here; its error comes later, where it always
// comes. Leaves the platform's text encoding at UTF-8.
TextEncoding LookUpProjectEncoding(Engine& engine);

// The encoding that the value of an ENC line names ("utf-8", "utf8",
// "windows-1252", "cp1252", ASCII case folded), or nullopt.
std::optional<TextEncoding> EncodingNamed(std::string_view value);

// The project file that the front end's project path names, read at the
// start of a run and again before every template. One object serves one
// run.
class ProjectFile {
 public:
  explicit ProjectFile(Engine& engine) : engine_(engine) {}
  ProjectFile(const ProjectFile&) = delete;
  ProjectFile& operator=(const ProjectFile&) = delete;

  // The absolute path of the project file that the front end's project path
  // names now. Throws RunError when the path has no form in the engine's
  // text: no Windows-1252 form, or in UTF-8 no valid UTF-8.
  const std::string& Path();

  // Reads the project file named by the front end's current project path
  // and hands every line to ParseProjectLine. In a UTF-8 project a
  // byte-order mark at the file's start is dropped. The full read also warns
  // when the file seems written in another encoding than the project's.
  // Throws RunError: the lines before the failing one have taken effect.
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

// Carries out one project line (VAR, INC, CIB, INF, MAP, SKP, TRT, LAN, ENC,
// by its first three characters). Throws ConversionError for a bad MAP
// value, RunError for an unknown ENC value (in the full mode; the encoding
// itself was fixed by the first look) and IoError when the information file
// cannot be created.
void ParseProjectLine(Engine& engine, std::string_view line, ReadMode mode);

}  // namespace morvane

#endif  // MORVANE_PROJECT_PROJECT_READER_H_
