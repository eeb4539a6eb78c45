#include "check/packed_paths.h"

#include <algorithm>
#include <queue>

namespace morvane {
namespace {

// Lengths are written 7 bits a byte, the last byte without its top bit.
void PutLength(std::string& out, std::size_t length) {
  while (length >= 0x80) {
    out += static_cast<char>((length & 0x7F) | 0x80);
    length >>= 7;
  }
  out += static_cast<char>(length);
}

std::size_t GetLength(std::string_view bytes, std::size_t& offset) {
  std::size_t length = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[offset++]);
    length |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return length;
  }
}

// Enough paths to sort at once for the sorting to be quick, few enough
// to take little memory at full length.
constexpr std::size_t kPiece = 8192;

}  // namespace

PackedPaths::Cursor::Cursor(const PackedPaths& paths, std::size_t first)
    : paths_(paths), index_(paths.count_), offset_(paths.bytes_.size()) {
  if (first >= paths.count_) return;
  const std::size_t restart = first / kRestart;
  index_ = restart * kRestart;
  offset_ = paths.restarts_[restart];
  while (index_ < first) Next();
}

bool PackedPaths::Cursor::Next() {
  if (index_ >= paths_.count_) return false;
  paths_.Read(offset_, path_);
  ++index_;
  return true;
}

void PackedPaths::Read(std::size_t& offset, std::string& path) const {
  const std::size_t shared = GetLength(bytes_, offset);
  const std::size_t rest = GetLength(bytes_, offset);
  path.resize(shared);
  path.append(bytes_, offset, rest);
  offset += rest;
}

void PackedPaths::Add(std::string_view path) {
  std::size_t shared = 0;
  if (count_ % kRestart == 0) {
    restarts_.push_back(bytes_.size());
  } else {
    const std::size_t most = std::min(path.size(), last_.size());
    while (shared < most && path[shared] == last_[shared]) ++shared;
  }
  PutLength(bytes_, shared);
  PutLength(bytes_, path.size() - shared);
  bytes_.append(path.substr(shared));
  last_.assign(path);
  ++count_;
}

void PackedPaths::Truncate(std::size_t count) {
  if (count >= count_) return;
  if (count == 0) {
    *this = PackedPaths();
    return;
  }
  Cursor cursor(*this, count - 1);
  cursor.Next();
  bytes_.resize(cursor.offset_);
  restarts_.resize((count + kRestart - 1) / kRestart);
  count_ = count;
  last_ = cursor.path();
}

bool PackedPaths::Contains(std::string_view path) const {
  // The last whole path not above `path`, then the paths after it up to
  // the next whole one.
  const auto whole = [&](std::size_t restart) {
    std::size_t offset = restarts_[restart];
    GetLength(bytes_, offset);
    const std::size_t length = GetLength(bytes_, offset);
    return std::string_view(bytes_).substr(offset, length);
  };
  std::size_t low = 0, high = restarts_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (path < whole(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (low == 0) return false;
  Cursor cursor(*this, (low - 1) * kRestart);
  for (std::size_t i = 0; i < kRestart && cursor.Next(); ++i) {
    if (cursor.path() == path) return true;
    if (path < cursor.path()) return false;
  }
  return false;
}

std::vector<std::string> PackedPaths::ToVector() const {
  std::vector<std::string> paths;
  for (Cursor cursor(*this); cursor.Next();) paths.push_back(cursor.path());
  return paths;
}

PackedPaths SortedUnique(PackedPaths paths) {
  // Sorted pieces one after another, then merged.
  PackedPaths pieces;
  std::vector<std::size_t> starts;
  {
    std::vector<std::string> piece;
    const auto add_piece = [&] {
      std::sort(piece.begin(), piece.end());
      piece.erase(std::unique(piece.begin(), piece.end()), piece.end());
      starts.push_back(pieces.size());
      for (const std::string& path : piece) pieces.Add(path);
      piece.clear();
    };
    for (PackedPaths::Cursor cursor(paths); cursor.Next();) {
      piece.push_back(cursor.path());
      if (piece.size() == kPiece) add_piece();
    }
    if (!piece.empty()) add_piece();
  }
  paths = PackedPaths();
  starts.push_back(pieces.size());

  struct Reader {
    PackedPaths::Cursor cursor;
    std::size_t left;  // paths of its piece still to read
  };
  std::vector<Reader> readers;
  readers.reserve(starts.size() - 1);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    readers.push_back({PackedPaths::Cursor(pieces, starts[i]), starts[i + 1] - starts[i]});
  }
  // The readers by the path each stands on, the least on top.
  const auto above = [&](std::size_t a, std::size_t b) {
    return readers[b].cursor.path() < readers[a].cursor.path();
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(above)> next(above);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    readers[i].cursor.Next();
    next.push(i);
  }
  PackedPaths sorted;
  std::string last;
  while (!next.empty()) {
    const std::size_t i = next.top();
    next.pop();
    Reader& reader = readers[i];
    if (sorted.empty() || reader.cursor.path() != last) {
      sorted.Add(reader.cursor.path());
      last = reader.cursor.path();
    }
    if (--reader.left > 0) {
      reader.cursor.Next();
      next.push(i);
    }
  }
  return sorted;
}

}  // namespace morvane
