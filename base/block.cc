#include "base/block.h"

#include <mutex>
#include <utility>
#include <vector>

namespace morvane {
namespace {

// The blocks that wait for the next file.
class SpareBlocks {
 public:
  SpareBlocks() { blocks_.reserve(kKept); }

  std::unique_ptr<char[]> Take() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!blocks_.empty()) {
        std::unique_ptr<char[]> block = std::move(blocks_.back());
        blocks_.pop_back();
        return block;
      }
    }
    return std::make_unique_for_overwrite<char[]>(kBlockSize);
  }

  // Keeps `block` when there is room; it is freed otherwise.
  void Give(std::unique_ptr<char[]> block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.size() < kKept) blocks_.push_back(std::move(block));
  }

 private:
  static constexpr std::size_t kKept = 16;
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> blocks_;
};

// Never destroyed, so that a block may come back at any time, even while
// the program ends.
SpareBlocks& Spares() {
  static SpareBlocks* const spares = new SpareBlocks;
  return *spares;
}

}  // namespace

Block::Block() : data_(Spares().Take()) {}

Block::~Block() { Spares().Give(std::move(data_)); }

}  // namespace morvane
