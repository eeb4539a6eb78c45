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
    Clear();
    return;
  }
  Cursor cursor(*this, count - 1);
  cursor.Next();
  bytes_.resize(cursor.offset_);
  restarts_.resize((count + kRestart - 1) / kRestart);
  count_ = count;
  last_ = cursor.path();
}

void PackedPaths::Clear() {
  // Swapped out, not assigned: a string assigned an empty one keeps its
  // memory.
  std::string().swap(bytes_);
  std::vector<std::size_t>().swap(restarts_);
  std::string().swap(last_);
  count_ = 0;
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

void PackedPaths::ShrinkToFit() {
  bytes_.shrink_to_fit();
  restarts_.shrink_to_fit();
}

void PathPieces::Add(std::string_view path) {
  waiting_.append(path);
  waiting_ends_.push_back(waiting_.size());
}

void PathPieces::DropWaiting(std::size_t count) {
  waiting_ends_.resize(waiting_ends_.size() - std::min(count, waiting_ends_.size()));
  waiting_.resize(waiting_ends_.empty() ? 0 : waiting_ends_.back());
}

void PathPieces::Sort(bool all) {
  if (waiting_ends_.empty() || (!all && waiting_ends_.size() < kPiece)) return;
  std::vector<std::string_view> paths;
  paths.reserve(waiting_ends_.size());
  std::size_t start = 0;
  for (const std::size_t end : waiting_ends_) {
    paths.push_back(std::string_view(waiting_).substr(start, end - start));
    start = end;
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  PackedPaths& piece = pieces_.emplace_back();
  for (const std::string_view path : paths) piece.Add(path);
  piece.ShrinkToFit();
  waiting_.clear();
  waiting_ends_.clear();
  // The last piece: the room kept for the next one is given back.
  if (all) {
    std::string().swap(waiting_);
    std::vector<std::size_t>().swap(waiting_ends_);
  }
}

bool PathPieces::Contains(std::string_view path) const {
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [&](const PackedPaths& piece) { return piece.Contains(path); });
}

std::vector<std::string> PathPieces::ToVector() const {
  std::vector<std::string> paths;
  for (Cursor cursor(*this); cursor.Next();) paths.push_back(cursor.path());
  return paths;
}

PathPieces::Cursor::Cursor(const PathPieces& pieces) {
  cursors_.reserve(pieces.pieces_.size());
  for (const PackedPaths& piece : pieces.pieces_) cursors_.emplace_back(piece);
}

bool PathPieces::Cursor::Next() {
  // The heap holds the cursors by the path each stands on, the least on top.
  const auto above = [&](std::size_t a, std::size_t b) {
    return cursors_[b].path() < cursors_[a].path();
  };
  if (!started_) {
    started_ = true;
    for (std::size_t i = 0; i < cursors_.size(); ++i) {
      if (cursors_[i].Next()) heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), above);
  }
  // Each piece holds a path once; the same path in several pieces is
  // passed over after the first.
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), above);
    const std::size_t i = heap_.back();
    heap_.pop_back();
    std::string next = cursors_[i].path();
    if (cursors_[i].Next()) {
      heap_.push_back(i);
      std::push_heap(heap_.begin(), heap_.end(), above);
    }
    if (!given_ || next != path_) {
      given_ = true;
      path_ = std::move(next);
      return true;
    }
  }
  return false;
}

}  // namespace morvane
