#ifndef MORVANE_PREVIEW_WATCHER_H_
#define MORVANE_PREVIEW_WATCHER_H_

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preview/watch_set.h"

namespace morvane {

// How a wait ended.
struct WaitResult {
  bool woken = false;                // the wake descriptor became readable
  std::vector<std::string> changed;  // the changed paths, sorted, each once
};

// Sees the changes of a watch set. A change made at any time after the first
// Watch call is reported by a later Wait, also when it happened while no
// wait was under way (during a run).
class Watcher {
 public:
  virtual ~Watcher() = default;

  // Watches `set` from now on, in place of the set given before. Changes seen
  // before and not reported yet are kept when the new set concerns them.
  // Returns an empty text, or why this watcher cannot watch the set (the
  // source root cannot be read, the inotify watch limit is reached); the
  // watcher is then of no more use.
  virtual std::string Watch(const WatchSet& set) = 0;

  // Waits for a change, then until `settle` passes without another, and
  // returns the changes. Returns early, `woken`, when the wake descriptor
  // can be read; returns with no change when `timeout` passes first.
  virtual WaitResult Wait(std::chrono::milliseconds settle,
                          std::optional<std::chrono::milliseconds> timeout) = 0;
};

// A watcher on Linux inotify: each directory of the tree is watched, new ones
// as they appear; a file outside the tree through its directory. nullptr,
// with `why` set, when inotify cannot be had. `wake_fd` (or -1) ends a wait
// when it can be read; the watcher never reads it.
std::unique_ptr<Watcher> MakeInotifyWatcher(int wake_fd, std::string* why);

// A watcher that scans the set every `interval`, comparing modification
// times, sizes and inode numbers.
std::unique_ptr<Watcher> MakePollingWatcher(int wake_fd, std::chrono::milliseconds interval);

}  // namespace morvane

#endif  // MORVANE_PREVIEW_WATCHER_H_
