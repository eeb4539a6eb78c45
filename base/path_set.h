#ifndef MORVANE_BASE_PATH_SET_H_
#define MORVANE_BASE_PATH_SET_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// A set of paths that keeps each path by two unrelated 64-bit hashes of its
// bytes (FNV-1a and the standard library's), 16 bytes a slot whatever the
// path's length, in a table that stays between three eighths and three
// quarters full. Two paths count as one only when both hashes agree, which
// no tree of files comes near (about 2^-128 a pair). Adding and looking up
// take the same time however many paths the set holds.
class PathSet {
 public:
  bool contains(std::string_view path) const;
  // True when `path` was not in the set.
  bool insert(std::string_view path);
  void clear();
  std::size_t size() const { return count_ + (has_empty_key_ ? 1 : 0); }

 private:
  struct Key {
    std::uint64_t fnv = 0;
    std::uint64_t other = 0;
    bool operator==(const Key&) const = default;
    bool empty() const { return fnv == 0 && other == 0; }
  };
  static Key KeyOf(std::string_view path);
  // The slot that holds `key`, or the empty slot where it would go.
  std::size_t SlotOf(const Key& key) const;
  void Grow();

  // The keys, an empty key for a free slot; a path whose key is itself the
  // empty key (never seen, but possible) is kept by `has_empty_key_`.
  std::vector<Key> slots_;
  std::size_t count_ = 0;
  bool has_empty_key_ = false;
};

}  // namespace morvane

#endif  // MORVANE_BASE_PATH_SET_H_
