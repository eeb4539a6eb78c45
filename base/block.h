#ifndef MORVANE_BASE_BLOCK_H_
#define MORVANE_BASE_BLOCK_H_

#include <cstddef>
#include <memory>

namespace morvane {

// Files are read, written and compared in blocks of this size.
inline constexpr std::size_t kBlockSize = 64 * 1024;

// A buffer of kBlockSize bytes, not cleared. A run opens and closes files
// by the thousand; a block taken fresh from the system each time would be
// mapped, faulted in and given back again for every file, so a block that
// goes is kept for the next one (a few at most).
class Block {
 public:
  Block();
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  char* get() const { return data_.get(); }

 private:
  std::unique_ptr<char[]> data_;
};

}  // namespace morvane

#endif  // MORVANE_BASE_BLOCK_H_
