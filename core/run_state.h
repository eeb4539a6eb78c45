#ifndef MORVANE_CORE_RUN_STATE_H_
#define MORVANE_CORE_RUN_STATE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/path_set.h"
#include "io/line_writer.h"

namespace morvane {

// A variable, or an include entry (its value is then the file's path).
struct Variable {
  std::string name;
  std::string value;
};

// One site language.
struct Language {
  std::string code;    // as written in the LAN line
  std::string suffix;  // inserted into page names and put in place of "$£$"
  std::unique_ptr<LineWriter> out_file;  // this language's page, build pass only
  std::string line;    // the template line as prepared for this language
  bool present = false;  // the page being processed exists in this language
  std::string title;   // default page title, set by the TITLE rule
};

enum class Pass { kMap = 1, kBuild = 2 };

// A symbolic link of the source tree that leads out of it: its path, and
// the path it leads to, every link followed.
struct LeavingLink {
  std::string path;
  std::string target;
  bool operator==(const LeavingLink&) const = default;
};

// Slots of the six built-in variables, which stay at these positions.
enum BuiltIn : std::size_t {
  kGenerator = 0,
  kDate = 1,
  kRacine = 2,
  kChemin = 3,
  kCheminNiveau = 4,
  kDateFichier = 5,
};

inline constexpr char kBuiltInNames[6][13] = {"GENERATOR", "DATE",         "RACINE",
                                              "CHEMIN",    "CHEMINNIVEAU", "DATEFICHIER"};

// The tables and settings of one run. Every run starts from Reset().
struct RunState {
  std::string target_root;     // no trailing "/"
  std::string project_file;    // the project file's absolute path
  std::string source_root;     // the project file's directory, no trailing "/"
  // The source root with every link followed, when it exists: what lies
  // below it is in the source tree.
  std::optional<std::string> real_source_root;
  std::string info_file_name;  // relative to target_root; empty: no information file
  std::vector<Variable> variables;
  std::vector<Variable> includes;
  std::vector<Language> languages;
  std::vector<std::string> treat_list;
  std::vector<std::string> skip_list;
  std::unique_ptr<LineWriter> map1_file;
  std::unique_ptr<LineWriter> map2_file;
  std::int32_t map_depth = 0;
  std::int32_t previous_level = 0;
  std::int32_t processed_count = 0;
  std::int32_t total_count = 0;
  Pass pass = Pass::kMap;  // the pass the walk is in
  // The files whose encoding has been looked at during this run.
  PathSet encoding_checked;
  // Every link of the source tree met by the run that leads out of it, once
  // each, in the order met, whatever the run did with it; and the paths
  // already looked at, with where they lead when they leave the tree.
  std::vector<LeavingLink> leaving_links;
  std::map<std::string, std::optional<std::string>> links_seen;
  // The target roots that the run has locked, each with its lock, held
  // until the run ends.
  std::vector<std::pair<std::string, std::unique_ptr<FileLock>>> target_locks;

  // Brings every member to its fresh value, with the six built-ins holding
  // `credit_line`, `today` for both dates, and the root values of the path
  // variables.
  void Reset(const std::string& credit_line, const std::string& today);
};

}  // namespace morvane

#endif  // MORVANE_CORE_RUN_STATE_H_
