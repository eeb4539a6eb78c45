#ifndef MORVANE_CHECK_PACKED_PATHS_H_
#define MORVANE_CHECK_PACKED_PATHS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A list of paths in little memory: each path is kept as the length of what
// it shares with the one before it and the bytes that follow, and every
// 16th path whole, so that a list of a site's files, whose neighbours share
// most of their bytes, takes a few bytes a path. Paths may hold any byte.
class PackedPaths {
 public:
  // Reads the paths from the first one on, or from `first`.
  class Cursor {
   public:
    explicit Cursor(const PackedPaths& paths, std::size_t first = 0);
    // Moves to the next path; false past the last one.
    bool Next();
    // The path moved to.
    const std::string& path() const { return path_; }

   private:
    friend class PackedPaths;
    const PackedPaths& paths_;
    std::size_t index_;  // the path that Next moves to
    std::size_t offset_;  // where that path begins
    std::string path_;
  };

  void Add(std::string_view path);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Keeps the first `count` paths.
  void Truncate(std::size_t count);
  // True when `path` is in the list, whose paths were added sorted.
  bool Contains(std::string_view path) const;
  std::vector<std::string> ToVector() const;

 private:
  static constexpr std::size_t kRestart = 16;  // every 16th path is kept whole

  // Makes `path`, which holds the path before it, the path that begins at
  // `offset`; `offset` moves to the path after it.
  void Read(std::size_t& offset, std::string& path) const;

  std::string bytes_;
  std::vector<std::size_t> restarts_;  // where each whole path begins
  std::size_t count_ = 0;
  std::string last_;  // the last path added
};

// The paths of `paths`, sorted, each once. Sorted in pieces of a few
// thousand paths that are then merged, so that no more than one piece is
// ever held at full length.
PackedPaths SortedUnique(PackedPaths paths);

}  // namespace morvane

#endif  // MORVANE_CHECK_PACKED_PATHS_H_
