#ifndef MORVANE_IO_READ_CACHE_H_
#define MORVANE_IO_READ_CACHE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace morvane {

// The texts of the small files that a run opens again and again: the
// project file, read before every template, and the header, menu and footer
// that every page includes. A file's text is kept from its second opening
// in a short while on, and served again for as long as its status is the
// one it had when it was read, which costs one status instead of an open, a
// read and a close. At most kEntries files of at most one block each are
// kept, so the memory does not grow with the site.
class ReadCache {
 public:
  struct Entry {
    std::string path;
    std::optional<FileStatus> status;
    std::shared_ptr<const std::string> text;  // null until kept
  };

  // The entry of `path`, made the most recent; a new entry (`seen` false)
  // replaces the least recent one.
  Entry& Touch(const std::string& path, bool& seen);

  // Forgets the text of `path`, which is being written.
  void Forget(const std::string& path);

  // True when a file whose status is `status` may be kept, `now` being the
  // clock's time, read after the status: its last change is old enough that
  // a change coming after this reading cannot carry the same times, however
  // coarse the file system's times are (a second or two on some).
  static bool Settled(const FileStatus& status, const FileTime& now);

 private:
  static constexpr std::size_t kEntries = 8;
  std::vector<Entry> entries_;
};

}  // namespace morvane

#endif  // MORVANE_IO_READ_CACHE_H_
