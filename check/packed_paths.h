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
    std::size_t index_;   // the path that Next moves to
    std::size_t offset_;  // where that path begins
    std::string path_;
  };

  void Add(std::string_view path);
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // Keeps the first `count` paths.
  void Truncate(std::size_t count);
  // Forgets every path and gives back the memory they took.
  void Clear();
  // Gives back the memory kept for more paths.
  void ShrinkToFit();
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

// Paths that come in any order, kept sorted in pieces in little memory:
// the paths wait at full length until 8192 have come, then are sorted into
// a packed list of their own, so that no more than one piece is ever held
// at full length. A lookup searches every piece; a cursor goes through all
// of them in order, each path once.
class PathPieces {
 public:
  // Goes through the paths in order, each once.
  class Cursor {
   public:
    explicit Cursor(const PathPieces& pieces);
    // Moves to the next path; false past the last one.
    bool Next();
    const std::string& path() const { return path_; }

   private:
    std::vector<PackedPaths::Cursor> cursors_;
    std::vector<std::size_t> heap_;  // the cursors not at their end, least path first
    bool started_ = false;
    bool given_ = false;  // a path has been moved to
    std::string path_;
  };

  void Add(std::string_view path);
  // The number of paths waiting to be sorted into a piece.
  std::size_t waiting() const { return waiting_ends_.size(); }
  // Forgets the last `count` paths added, of those still waiting.
  void DropWaiting(std::size_t count);
  // Sorts the waiting paths into a piece once there are enough of them, or
  // with `all`, whatever their number. A lookup or a cursor sees only
  // sorted paths.
  void Sort(bool all);
  bool Contains(std::string_view path) const;
  std::vector<std::string> ToVector() const;

 private:
  std::vector<PackedPaths> pieces_;
  std::string waiting_;  // the waiting paths, one after another
  std::vector<std::size_t> waiting_ends_;
};

}  // namespace morvane

#endif  // MORVANE_CHECK_PACKED_PATHS_H_
