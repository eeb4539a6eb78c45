#include "preview/watch_loop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/encoding.h"
#include "platform/posix_platform.h"
#include "preview/watch_set.h"
#include "walk/walker.h"

namespace morvane {
namespace {

// The write end of the pipe that ends the wait under way.
std::atomic<int> g_wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe whose read end the watcher looks at; Ctrl+C writes to it, so the
// wait ends whichever thread the signal reaches.
class WakePipe {
 public:
  WakePipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    g_wake_fd = fds_[1];
  }
  ~WakePipe() {
    g_wake_fd = -1;
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  int read_fd() const { return fds_[0]; }

 private:
  int fds_[2];
};

// Tells `observer` what the engine's text files go through for as long as
// it lives.
class ObservedFiles {
 public:
  ObservedFiles(TextFiles& files, RunObserver& observer) : files_(files) {
    files_.SetEvents(&observer);
  }
  ~ObservedFiles() { files_.SetEvents(nullptr); }
  ObservedFiles(const ObservedFiles&) = delete;
  ObservedFiles& operator=(const ObservedFiles&) = delete;

 private:
  TextFiles& files_;
};

std::string Clock(const std::tm& time) {
  char text[16];
  std::strftime(text, sizeof text, "[%H:%M:%S]", &time);
  return text;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

void PrintLine(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Watches with inotify, or else by scanning, said once on `err`.
class FallbackWatcher {
 public:
  FallbackWatcher(const WatchOptions& options, int wake_fd, std::FILE* err)
      : options_(options), wake_fd_(wake_fd), err_(err) {
    std::string why;
    watcher_ = options.make_watcher(wake_fd, &why);
    if (!watcher_) FallBack(why);
  }

  // Returns an empty text, or why the set cannot be watched at all.
  std::string Watch(const WatchSet& set) {
    std::string why = watcher_->Watch(set);
    if (why.empty() || polling_) return why;
    // No watcher can watch a source root that is not there.
    struct stat info;
    if (::stat(set.tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return why;
    FallBack(why);
    return watcher_->Watch(set);
  }

  WaitResult Wait(std::optional<std::chrono::milliseconds> timeout) {
    return watcher_->Wait(options_.settle, timeout);
  }

 private:
  void FallBack(const std::string& why) {
    PrintLine(err_, "morvane-cli: surveillance par inotify impossible (" + why +
                        ") : les sources sont relues toutes les " +
                        std::to_string(options_.poll_interval.count()) + " ms");
    watcher_ = MakePollingWatcher(wake_fd_, options_.poll_interval);
    polling_ = true;
  }

  const WatchOptions& options_;
  int wake_fd_;
  std::FILE* err_;
  std::unique_ptr<Watcher> watcher_;
  bool polling_ = false;
};

}  // namespace

void WakeWatch() {
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const ssize_t ignored = ::write(fd, "!", 1);
    static_cast<void>(ignored);
  }
}

std::string SummaryLine(const std::tm& end, std::chrono::milliseconds took, const RunCounts& counts,
                        const std::optional<std::string>& error) {
  std::string line = Clock(end) + " Génération " + (error ? "arrêtée par une erreur" : "terminée") +
                     " en " + std::to_string(took.count()) +
                     " ms ; pages écrites : " + std::to_string(counts.pages_written) +
                     ", inchangées : " + std::to_string(counts.pages_unchanged) +
                     " ; fichiers copiés : " + std::to_string(counts.files_copied);
  return error ? line + " ; erreur : " + *error : line + ".";
}

std::string ChangeLine(const std::tm& when, const std::vector<std::string>& changed) {
  constexpr std::size_t kNamed = 3;
  std::string line = Clock(when) + (changed.size() == 1 ? " Modifié : " : " Modifiés : ");
  for (std::size_t i = 0; i < changed.size() && i < kNamed; ++i) {
    if (i > 0) line += ", ";
    line += changed[i];
  }
  if (changed.size() > kNamed) {
    const std::size_t others = changed.size() - kNamed;
    line += " et " + std::to_string(others) + (others == 1 ? " autre" : " autres");
  }
  return line;
}

ServedSite ServedSiteOf(const RunState& state) {
  ServedSite site;
  site.root = NativePath(MirrorDirectory(state, state.source_root));
  if (site.root.empty()) site.root = "/";
  if (!state.languages.empty()) {
    // The template "indexXXX.htm" gives the page "index" + suffix + ".htm".
    const std::string base = "index" + state.languages.front().suffix;
    for (const char* extension : {".htm", ".html", ".shtml", ".xhtml"}) {
      site.index_names.push_back(NativePath(base + extension));
    }
  }
  return site;
}

int WatchAndRun(Engine& engine, const WatchOptions& options, const WatchHooks& hooks,
                std::FILE* out, std::FILE* err) {
  WakePipe wake;
  RunObserver observer(engine.platform);
  ObservedFiles observed(engine.files, observer);
  std::string project;
  try {
    project = engine.platform.ProjectFilePath(engine.ui.ProjectPath());
  } catch (const RunError& error) {
    hooks.report_error(error);
    return kWatchCannotStart;
  }
  WatchSet set = InitialWatchSet(project);
  struct stat info;
  if (::stat(set.tree.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    PrintLine(err, "morvane-cli: impossible de surveiller " + set.tree + " : " +
                       std::strerror(errno == 0 ? ENOTDIR : errno));
    return kWatchCannotStart;
  }
  // The sources are watched from before the first run, so that a change
  // saved while it runs starts the next one.
  FallbackWatcher watcher(options, wake.read_fd(), err);
  if (std::string why = watcher.Watch(set); !why.empty()) {
    PrintLine(err, "morvane-cli: impossible de surveiller " + why);
    return kWatchCannotStart;
  }
  std::unique_ptr<PreviewServer> server;
  if (options.serve) {
    server = std::make_unique<PreviewServer>();
    if (std::string why = server->Start(*options.serve); !why.empty()) {
      PrintLine(err, "morvane-cli: " + why);
      return kWatchCannotStart;
    }
    PrintLine(out, "Aperçu du site : " + server->Url());
  }

  for (;;) {
    observer.StartRun();
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> failure;
    try {
      hooks.run();
    } catch (const RunError& error) {
      hooks.report_error(error);
      failure = Cp1252ToUtf8(WithFullStop(error.what()));
    } catch (...) {
      if (!hooks.report_unexpected) throw;
      failure = hooks.report_unexpected(std::current_exception());
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);

    // Everything is ready for the next change before the summary says the
    // run is over.
    const WatchSet before = set;
    set = WatchSetAfterRun(project, engine.state, before);
    const std::string watch_failure = watcher.Watch(set);
    // A file that this run made known (an include) is watched only from
    // now on: a save since the run read it is a change all the same.
    std::vector<std::string> new_files;
    for (const std::string& file : set.files) {
      if (std::find(before.files.begin(), before.files.end(), file) == before.files.end()) {
        new_files.push_back(file);
      }
    }
    const std::vector<std::string> missed = observer.ChangedSinceRead(new_files);
    if (server) {
      // A run that ended before it read its target leaves the site as it was.
      if (!engine.state.target_root.empty()) server->SetSite(ServedSiteOf(engine.state));
      server->AnnounceRun();
    }
    PrintLine(out, SummaryLine(LocalNow(), took, observer.counts(), failure));
    if (hooks.interrupted()) return kWatchInterrupted;
    if (!watch_failure.empty()) {
      PrintLine(err, "morvane-cli: impossible de surveiller " + watch_failure);
      return kWatchCannotStart;
    }

    WaitResult changes =
        watcher.Wait(missed.empty() ? std::nullopt : std::optional(std::chrono::milliseconds(0)));
    if (changes.woken || hooks.interrupted()) return kWatchInterrupted;
    changes.changed.insert(changes.changed.end(), missed.begin(), missed.end());
    std::sort(changes.changed.begin(), changes.changed.end());
    changes.changed.erase(std::unique(changes.changed.begin(), changes.changed.end()),
                          changes.changed.end());
    if (!options.quiet) PrintLine(out, ChangeLine(LocalNow(), changes.changed));
  }
}

}  // namespace morvane
