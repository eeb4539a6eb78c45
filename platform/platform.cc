/*
 * Gives Platform its shorthands over Status, a Directory that stands in for one that could not be
 * opened, and the comparison that sorts listings. Each shorthand makes one Status call and reads
 * one field, so a missing or unreadable path gives false or nullopt. Unreachable hands back its
 * stored error from every call that reports one, and opens any sub-directory as another
 * Unreachable with that error. WalkOrder compares lower-case ASCII letters as upper case, then
 * breaks ties by length and raw bytes.
 */
#include "platform/platform.h"

#include <algorithm>

namespace morvane {

bool Platform::IsFile(const std::string& path) {
  const std::optional<FileStatus> status = Status(path);
  // Anything that is not a directory counts, a FIFO or device included.
  return status && !status->is_directory;
}

bool Platform::IsDirectory(const std::string& path) {
  const std::optional<FileStatus> status = Status(path);
  return status && status->is_directory;
}

std::optional<FileId> Platform::DirectoryId(const std::string& dir) {
  const std::optional<FileStatus> status = Status(dir);
  // A file gives nullopt just as a missing path does, so the caller cannot tell which it was.
  if (!status || !status->is_directory) return std::nullopt;
  return status->id;
}

std::optional<FileTime> Platform::ModTime(const std::string& path) {
  const std::optional<FileStatus> status = Status(path);
  if (!status) return std::nullopt;
  return status->modified;
}

namespace {

class Unreachable : public Directory {
 public:
  Unreachable(const std::string& path, int error) : Directory(path), error_(error) {}
  std::optional<FileStatus> Status(const std::string&) override { return std::nullopt; }
  // Succeeds with error 0 whatever `create` says, so the failure surfaces only when something
  // below is read or written.
  Opened<Directory> OpenDirectory(const std::string& name, bool) override {
    return {std::make_unique<Unreachable>(PathOf(name), error_), 0};
  }
  Opened<InputFile> OpenInput(const std::string&) override { return {nullptr, error_}; }
  Opened<OutputFile> OpenOutput(const std::string&, OpenMode) override {
    return {nullptr, error_};
  }
  int Rename(const std::string&, const std::string&) override { return error_; }
  void Remove(const std::string&) override {}
  int CheckWritable() override { return error_; }
  // The reported path is the target entry's, not the source file's.
  CopyResult CopyInto(const std::string&, const std::string& name, const std::string&) override {
    return {error_, PathOf(name)};
  }

 private:
  int error_;
};

// The byte that places a name in walking order: a to z count as A to Z.
unsigned char WalkKey(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes above 'z', and those from 0x80 up, pass unchanged; so '_' (0x5F) sorts after 'Z' (0x5A).
  return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
}

}  // namespace

std::unique_ptr<Directory> UnreachableDirectory(const std::string& path, int error) {
  return std::make_unique<Unreachable>(path, error);
}

bool WalkOrder(const DirEntry& a, const DirEntry& b) {
  const std::size_t common = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < common; ++i) {
    const unsigned char key_a = WalkKey(a.name[i]);
    const unsigned char key_b = WalkKey(b.name[i]);
    if (key_a != key_b) return key_a < key_b;
  }
  // A name that is a prefix of the other under the key comes first: "a" before "ab".
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  // Reached only for names equal under the key, such as "A" and "a"; 'A' is the lower byte, so "A"
  // comes first.
  return a.name < b.name;  // std::string compares bytes as unsigned
}

}  // namespace morvane
