#include "preview/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A directory on disk, to pass over the target tree reached through a
// symbolic link and to enter a directory only once on a link cycle.
using DirId = std::pair<dev_t, ino_t>;

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The identities of the ignored directories that exist.
std::set<DirId> IgnoredIds(const WatchSet& set) {
  std::set<DirId> ids;
  for (const std::string& dir : set.ignored_dirs) {
    struct stat info;
    if (::stat(dir.c_str(), &info) == 0) ids.insert({info.st_dev, info.st_ino});
  }
  return ids;
}

// Visits `start` and every directory below it that a run walks: symbolic
// links followed, hidden and ignored directories passed over, each directory
// once. `on_file` sees the other entries with their status.
void ScanTree(const WatchSet& set, const std::set<DirId>& ignored, const std::string& start,
              std::set<DirId>& seen,
              const std::function<void(const std::string&, const struct stat&)>& on_dir,
              const std::function<void(const std::string&, const struct stat&)>& on_file) {
  std::vector<std::string> pending = {start};
  while (!pending.empty()) {
    const std::string dir = pending.back();
    pending.pop_back();
    struct stat info;
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    const DirId id{info.st_dev, info.st_ino};
    if (set.IgnoresDirectory(dir) || ignored.count(id) || !seen.insert(id).second) continue;
    on_dir(dir, info);
    DIR* stream = ::opendir(dir.c_str());
    if (stream == nullptr) continue;
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = Join(dir, name);
      struct stat entry_info;
      if (::stat(path.c_str(), &entry_info) != 0) continue;
      if (S_ISDIR(entry_info.st_mode)) {
        if (name[0] != '.') pending.push_back(path);
      } else if (on_file) {
        on_file(path, entry_info);
      }
    }
    ::closedir(stream);
  }
}

// Waits until `fd` or `wake_fd` can be read, or `wait` passes (nullopt: no
// limit). Returns true when the wake descriptor can be read.
bool PollFor(int fd, int wake_fd, std::optional<milliseconds> wait, bool* fd_ready) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int count = fd >= 0 ? 2 : 1;
  pollfd* first = fd >= 0 ? fds : fds + 1;
  const int timeout = wait ? static_cast<int>(std::max<std::int64_t>(0, wait->count())) : -1;
  if (::poll(first, count, timeout) < 0) return false;  // EINTR: the caller looks again
  if (fd_ready != nullptr) *fd_ready = fd >= 0 && (fds[0].revents & (POLLIN | POLLERR)) != 0;
  return wake_fd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

// The time left until `deadline`, never below zero.
milliseconds Left(Clock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

// What one look for changes found.
struct Look {
  bool woken = false;  // the wake descriptor can be read
  bool seen = false;   // a change was seen, perhaps of a path seen before
};

// The loop that both watchers share: gathers changes until none came for
// `settle`. `next` waits at most the time given (nullopt: no limit) and adds
// what changed.
WaitResult SettleLoop(
    milliseconds settle, std::optional<milliseconds> timeout,
    const std::function<Look(std::optional<milliseconds>, std::set<std::string>&)>& next) {
  const Clock::time_point start = Clock::now();
  std::set<std::string> changed;
  Clock::time_point settled;
  for (;;) {
    std::optional<milliseconds> wait;
    if (!changed.empty()) {
      wait = Left(settled);
    } else if (timeout) {
      wait = Left(start + *timeout);
    }
    const Look look = next(wait, changed);
    if (look.woken) return {true, {}};
    // Every change, also one more save of a file already seen, moves the end
    // of the burst on.
    if (look.seen) settled = Clock::now() + settle;
    if (changed.empty()) {
      if (timeout && Clock::now() >= start + *timeout) return {};
    } else if (Clock::now() >= settled) {
      return {false, std::vector<std::string>(changed.begin(), changed.end())};
    }
  }
}

// ---------------------------------------------------------------- inotify

constexpr std::uint32_t kDirMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR;

class InotifyWatcher : public Watcher {
 public:
  InotifyWatcher(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}
  ~InotifyWatcher() override { ::close(fd_); }

  std::string Watch(const WatchSet& set) override {
    set_ = set;
    ignored_ids_ = IgnoredIds(set_);
    struct stat info;
    if (::stat(set_.tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return set_.tree + " : " + std::strerror(errno == 0 ? ENOTDIR : errno);
    }
    std::set<int> wanted;
    std::set<DirId> seen;
    std::string failure;
    ScanTree(
        set_, ignored_ids_, set_.tree, seen,
        [&](const std::string& dir, const struct stat&) {
          if (failure.empty()) failure = Add(dir, &wanted);
        },
        nullptr);
    // A file outside the tree is watched through its directory, which sees
    // it replaced by a rename as editors save.
    for (const std::string& file : set_.files) {
      if (failure.empty()) failure = Add(ParentOf(file), &wanted);
    }
    if (!failure.empty()) return failure;
    if (!wanted.count(RootWatch())) return set_.tree + " : " + std::strerror(EACCES);
    for (const auto& [wd, dir] : dirs_) {
      if (!wanted.count(wd)) ::inotify_rm_watch(fd_, wd);  // its IN_IGNORED drops it
    }
    return limit_reached_ ? LimitText() : "";
  }

  WaitResult Wait(milliseconds settle, std::optional<milliseconds> timeout) override {
    return SettleLoop(settle, timeout,
                      [&](std::optional<milliseconds> wait, std::set<std::string>& changed) {
                        Look look;
                        bool ready = false;
                        look.woken = PollFor(fd_, wake_fd_, wait, &ready);
                        if (!look.woken && ready) look.seen = ReadEvents(changed);
                        return look;
                      });
  }

 private:
  static std::string LimitText() { return "la limite fs.inotify.max_user_watches est atteinte"; }

  int RootWatch() const {
    for (const auto& [wd, dir] : dirs_) {
      if (dir == set_.tree) return wd;
    }
    return -1;
  }

  // Watches `dir`. Returns why the watch limit stops it; a directory gone
  // or unreadable is passed over, as a run passes over it.
  std::string Add(const std::string& dir, std::set<int>* wanted) {
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), kDirMask);
    if (wd < 0) {
      if (errno == ENOSPC) {
        limit_reached_ = true;
        return LimitText();
      }
      return "";
    }
    // A directory reached again by another path, or moved, keeps its
    // descriptor: its events carry the last path.
    dirs_[wd] = dir;
    if (wanted != nullptr) wanted->insert(wd);
    return "";
  }

  // Reads every pending event; true when one of them is a change.
  bool ReadEvents(std::set<std::string>& changed) {
    alignas(inotify_event) char buffer[64 * 1024];
    bool seen = false;
    for (;;) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) return seen;
      for (const char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (Handle(*event, changed)) seen = true;
      }
    }
  }

  // Adds the path of `event` to `changed` when it is a change of the set.
  bool Handle(const inotify_event& event, std::set<std::string>& changed) {
    if (event.mask & IN_Q_OVERFLOW) {
      // Events were lost: take it as a change of the whole tree.
      changed.insert(set_.tree);
      return true;
    }
    const auto dir = dirs_.find(event.wd);
    if (dir == dirs_.end()) return false;
    if (event.mask & IN_IGNORED) {
      dirs_.erase(dir);
      return false;
    }
    const std::string name = event.len > 0 ? std::string(event.name) : "";
    const std::string path = name.empty() ? dir->second : Join(dir->second, name);
    const bool is_dir = (event.mask & IN_ISDIR) != 0;
    // A hidden directory is never walked: it comes or goes unnoticed.
    if (is_dir && !name.empty() && name[0] == '.') return false;
    if (!set_.Concerns(path)) return false;
    changed.insert(path);
    if (is_dir && (event.mask & (IN_CREATE | IN_MOVED_TO))) {
      // Follow a new directory, and what it already holds.
      std::set<DirId> seen;
      ScanTree(
          set_, ignored_ids_, path, seen,
          [&](const std::string& sub, const struct stat&) { Add(sub, nullptr); }, nullptr);
    }
    return true;
  }

  int fd_;
  int wake_fd_;
  WatchSet set_;
  std::set<DirId> ignored_ids_;
  std::map<int, std::string> dirs_;
  bool limit_reached_ = false;
};

// ---------------------------------------------------------------- polling

struct FileState {
  std::int64_t mtime_ns = 0;
  std::int64_t size = 0;
  ino_t inode = 0;
  bool is_dir = false;
  bool operator==(const FileState&) const = default;
};

using Snapshot = std::map<std::string, FileState>;

class PollingWatcher : public Watcher {
 public:
  PollingWatcher(int wake_fd, milliseconds interval) : wake_fd_(wake_fd), interval_(interval) {}

  std::string Watch(const WatchSet& set) override {
    struct stat info;
    if (::stat(set.tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return set.tree + " : " + std::strerror(errno == 0 ? ENOTDIR : errno);
    }
    const Snapshot now = Scan(set);
    // What the former set already covered keeps its former state, so that a
    // change made before this call is still reported; what it did not cover
    // starts from its present state.
    Snapshot baseline;
    for (const auto& [path, state] : baseline_) {
      if (set.Concerns(path)) baseline.emplace(path, state);
    }
    for (const auto& [path, state] : now) {
      if (!has_set_ || !set_.Concerns(path)) baseline[path] = state;
    }
    baseline_ = std::move(baseline);
    set_ = set;
    has_set_ = true;
    return "";
  }

  WaitResult Wait(milliseconds settle, std::optional<milliseconds> timeout) override {
    bool first = true;
    return SettleLoop(settle, timeout,
                      [&](std::optional<milliseconds> wait, std::set<std::string>& changed) {
                        Look look;
                        // The first look is at once; the next ones come every interval.
                        if (!first) {
                          const milliseconds pause = wait ? std::min(*wait, interval_) : interval_;
                          look.woken = PollFor(-1, wake_fd_, pause, nullptr);
                          if (look.woken) return look;
                        }
                        first = false;
                        Snapshot now = Scan(set_);
                        for (const auto& [path, state] : now) {
                          const auto old = baseline_.find(path);
                          if (old == baseline_.end() || !(old->second == state)) {
                            changed.insert(path);
                            look.seen = true;
                          }
                        }
                        for (const auto& [path, state] : baseline_) {
                          if (!now.count(path)) {
                            changed.insert(path);
                            look.seen = true;
                          }
                        }
                        baseline_ = std::move(now);
                        return look;
                      });
  }

 private:
  static FileState StateOf(const struct stat& info) {
    FileState state;
    state.is_dir = S_ISDIR(info.st_mode);
    if (!state.is_dir) {
      state.mtime_ns =
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
      state.size = info.st_size;
      state.inode = info.st_ino;
    }
    return state;
  }

  static Snapshot Scan(const WatchSet& set) {
    Snapshot snapshot;
    std::set<DirId> seen;
    const auto record = [&](const std::string& path, const struct stat& info) {
      if (set.Concerns(path)) snapshot[path] = StateOf(info);
    };
    ScanTree(set, IgnoredIds(set), set.tree, seen, record, record);
    for (const std::string& file : set.files) {
      struct stat info;
      if (::stat(file.c_str(), &info) == 0 && set.Concerns(file)) snapshot[file] = StateOf(info);
    }
    return snapshot;
  }

  int wake_fd_;
  milliseconds interval_;
  WatchSet set_;
  bool has_set_ = false;
  Snapshot baseline_;
};

}  // namespace

std::unique_ptr<Watcher> MakeInotifyWatcher(int wake_fd, std::string* why) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    if (why != nullptr) *why = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<InotifyWatcher>(fd, wake_fd);
}

std::unique_ptr<Watcher> MakePollingWatcher(int wake_fd, milliseconds interval) {
  return std::make_unique<PollingWatcher>(wake_fd, interval);
}

}  // namespace morvane
