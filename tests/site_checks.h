#ifndef MORVANE_TESTS_SITE_CHECKS_H_
#define MORVANE_TESTS_SITE_CHECKS_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "io/temporary_file.h"
#include "tests/temp_dir.h"

namespace morvane::testing {

// Every entry below `root`, by its path relative to `root`: a file's bytes,
// "<dir>" for a directory, "-> target" for a symbolic link, which is not
// followed. Paths listed in `leave_out` (relative) are not taken.
inline std::map<std::string, std::string> TreeSnapshot(const std::string& root,
                                                       const std::vector<std::string>& leave_out = {
                                                           "map1.inc", "map2.inc"}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    bool left_out = false;
    for (const std::string& name : leave_out) left_out = left_out || relative == name;
    if (left_out) continue;
    if (it->is_symlink()) {
      entries[relative] = "-> " + fs::read_symlink(it->path()).string();
      it.disable_recursion_pending();
    } else if (it->is_directory()) {
      entries[relative] = "<dir>";
    } else {
      entries[relative] = TempDir::ReadFile(it->path().string());
    }
  }
  return entries;
}

// Paths below `root` of the temporary files that pages and copies are
// written to before they take their place.
inline std::vector<std::string> TemporaryFiles(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_directory(ignored) && IsTemporaryName(it->path().filename().string())) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_SITE_CHECKS_H_
