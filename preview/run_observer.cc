#include "preview/run_observer.h"

#include "preview/watch_set.h"

namespace morvane {

void RunObserver::StartRun() {
  counts_ = RunCounts();
  read_.clear();
}

std::vector<std::string> RunObserver::ChangedSinceRead(
    const std::vector<std::string>& paths) const {
  std::vector<std::string> changed;
  for (const std::string& path : paths) {
    const auto read = read_.find(path);
    if (read != read_.end() && platform_.Status(read->second.engine_path) != read->second.status) {
      changed.push_back(path);
    }
  }
  return changed;
}

void RunObserver::FileRead(const std::string& path, const FileStatus& status) {
  // The first reading counts: a file saved after it is taken for changed,
  // even when the run read it again since.
  read_.try_emplace(WatchPath(path), Read{path, status});
}

void RunObserver::PageClosed(const std::string&, bool replaced) {
  ++(replaced ? counts_.pages_written : counts_.pages_unchanged);
}

void RunObserver::FileCopied(const std::string&, const std::string&) { ++counts_.files_copied; }

}  // namespace morvane
