#ifndef MORVANE_FUZZ_FUZZ_SUPPORT_H_
#define MORVANE_FUZZ_FUZZ_SUPPORT_H_

// Platforms for the fuzz targets: one that never touches the disk, and one
// that lets the engine work on real files inside one directory only.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "platform/posix_platform.h"

namespace morvane::fuzz {

// Stops the fuzzer with a message when a property of the engine is broken.
inline void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// A fresh directory for this process, removed with everything in it when the
// process ends.
inline const std::string& ProcessDir(const char* purpose) {
  static const std::string dir = [purpose] {
    std::string pattern = (std::filesystem::temp_directory_path() /
                           (std::string("morvane-fuzz-") + purpose + "-XXXXXX"))
                              .string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// Discards every line; nothing reaches the disk.
class DiscardingWriter : public LineWriter {
 public:
  void WriteLine(std::string_view) override {}
  void Close() override {}
};

// A platform with no files at all: reading finds nothing, writing discards,
// and the clock stands still.
class NullPlatform : public Platform {
 public:
  std::string ProjectFilePath(const std::string& typed) override { return typed; }
  std::vector<DirEntry> List(const std::string&) override { return {}; }
  std::optional<FileId> DirectoryId(const std::string&) override { return std::nullopt; }
  bool IsFile(const std::string&) override { return false; }
  bool IsDirectory(const std::string&) override { return false; }
  std::optional<FileTime> ModTime(const std::string&) override { return std::nullopt; }
  void MakeDirs(const std::string&) override {}
  std::unique_ptr<LineReader> OpenRead(const std::string&) override {
    throw IoError(kErrFileNotFound);
  }
  std::unique_ptr<LineWriter> OpenWrite(const std::string&, WriteMode) override {
    return std::make_unique<DiscardingWriter>();
  }
  CopyResult CopyInto(const std::string&, const std::string&) override {
    return {false, kErrFileNotFound};
  }
  std::int64_t Now() override { return 1700000000; }
  std::string DateText(std::int64_t, bool) override { return "11/14/23"; }
};

// The real platform, confined to the directory `root`: whatever lies outside
// cannot be listed, read or written, so a project line that names another
// place can do no harm there.
class JailedPlatform : public Platform {
 public:
  explicit JailedPlatform(std::string root) : root_(LexicalForm(root)) {}

  std::string ProjectFilePath(const std::string& typed) override {
    return real_.ProjectFilePath(typed);
  }
  std::vector<DirEntry> List(const std::string& dir) override {
    return Inside(dir) ? real_.List(dir) : std::vector<DirEntry>{};
  }
  std::optional<FileId> DirectoryId(const std::string& dir) override {
    return Inside(dir) ? real_.DirectoryId(dir) : std::nullopt;
  }
  bool IsFile(const std::string& path) override { return Inside(path) && real_.IsFile(path); }
  bool IsDirectory(const std::string& path) override {
    return Inside(path) && real_.IsDirectory(path);
  }
  std::optional<FileTime> ModTime(const std::string& path) override {
    return Inside(path) ? real_.ModTime(path) : std::nullopt;
  }
  void MakeDirs(const std::string& path) override {
    if (Inside(path)) real_.MakeDirs(path);
  }
  std::unique_ptr<LineReader> OpenRead(const std::string& path) override {
    if (!Inside(path)) throw IoError(kErrAccessDenied);
    return real_.OpenRead(path);
  }
  std::unique_ptr<LineWriter> OpenWrite(const std::string& path, WriteMode mode) override {
    if (!Inside(path)) throw IoError(kErrAccessDenied);
    return real_.OpenWrite(path, mode);
  }
  CopyResult CopyInto(const std::string& file, const std::string& dir) override {
    if (!Inside(file) || !Inside(dir)) return {false, kErrAccessDenied};
    return real_.CopyInto(file, dir);
  }
  std::int64_t Now() override { return real_.Now(); }
  std::string DateText(std::int64_t when, bool with_time) override {
    return real_.DateText(when, with_time);
  }

 private:
  bool Inside(const std::string& path) const {
    // An empty path is the file system's root, and a relative one is no path
    // of the engine's.
    return !path.empty() && path.front() == '/' && IsSameOrInside(LexicalForm(path), root_);
  }

  PosixPlatform real_;
  std::string root_;
};

}  // namespace morvane::fuzz

#endif  // MORVANE_FUZZ_FUZZ_SUPPORT_H_
