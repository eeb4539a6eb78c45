#ifndef MORVANE_FUZZ_FUZZ_SUPPORT_H_
#define MORVANE_FUZZ_FUZZ_SUPPORT_H_

// Platforms for the fuzz targets: one that never touches the disk, and one
// that lets the engine work on real files inside one directory only.

#include <stdlib.h>

#include <cerrno>
#include <cstddef>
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

// Discards every byte; nothing reaches the disk.
class DiscardingFile : public OutputFile {
 public:
  int Write(const char*, std::size_t) override { return 0; }
  int Close() override { return 0; }
};

// A directory of the platform without files: nothing is found in it, and
// whatever is written to it is discarded.
class NullDirectory : public Directory {
 public:
  explicit NullDirectory(std::string path) : Directory(std::move(path)) {}
  std::optional<FileStatus> Status(const std::string&) override { return std::nullopt; }
  Opened<Directory> OpenDirectory(const std::string& name, bool) override {
    return {std::make_unique<NullDirectory>(PathOf(name)), 0};
  }
  Opened<InputFile> OpenInput(const std::string&) override { return {nullptr, ENOENT}; }
  Opened<OutputFile> OpenOutput(const std::string&, OpenMode) override {
    return {std::make_unique<DiscardingFile>(), 0};
  }
  int Rename(const std::string&, const std::string&) override { return 0; }
  void Remove(const std::string&) override {}
  int CheckWritable() override { return 0; }
  CopyResult CopyInto(const std::string& file, const std::string&, const std::string&) override {
    return {ENOENT, file};
  }
};

// A platform with no files at all: reading finds nothing, writing discards,
// and the clock stands still.
class NullPlatform : public Platform {
 public:
  std::string ProjectFilePath(const std::string& typed) override { return typed; }
  std::vector<DirEntry> List(const std::string&) override { return {}; }
  std::optional<FileStatus> Status(const std::string&) override { return std::nullopt; }
  void MakeDirs(const std::string&) override {}
  std::optional<std::string> RealPath(const std::string&) override { return std::nullopt; }
  Opened<Directory> OpenDirectory(const std::string& path) override {
    return {std::make_unique<NullDirectory>(path), 0};
  }
  Opened<InputFile> OpenInput(const std::string&) override { return {nullptr, ENOENT}; }
  Opened<OutputFile> OpenOutput(const std::string&, OpenMode) override {
    return {std::make_unique<DiscardingFile>(), 0};
  }
  int Rename(const std::string&, const std::string&) override { return 0; }
  void Remove(const std::string&) override {}
  void RemoveDirectory(const std::string&) override {}
  int CheckWritableDirectory(const std::string&) override { return 0; }
  Locked LockFile(const std::string&, const std::string&) override {
    return {std::make_unique<FileLock>(), 0, ""};
  }
  CopyResult CopyInto(const std::string& file, const std::string&, const std::string&) override {
    return {ENOENT, file};
  }
  FileTime Clock() override { return {1700000000, 0}; }
  std::optional<std::string> Environment(const std::string&) override { return std::nullopt; }
  std::string DateText(std::int64_t, bool) override { return "11/14/23"; }
};

// The real platform, confined to the directory `root`: whatever lies outside
// cannot be listed, read or written, so a project line that names another
// place can do no harm there.
class JailedPlatform : public Platform {
 public:
  explicit JailedPlatform(std::string root) : root_(LexicalForm(root)) {}

  void SetTextEncoding(TextEncoding encoding) override {
    Platform::SetTextEncoding(encoding);
    real_.SetTextEncoding(encoding);
  }
  std::string ProjectFilePath(const std::string& typed) override {
    return real_.ProjectFilePath(typed);
  }
  std::vector<DirEntry> List(const std::string& dir) override {
    return Inside(dir) ? real_.List(dir) : std::vector<DirEntry>{};
  }
  std::optional<FileStatus> Status(const std::string& path) override {
    return Inside(path) ? real_.Status(path) : std::nullopt;
  }
  void MakeDirs(const std::string& path) override {
    if (Inside(path)) real_.MakeDirs(path);
  }
  std::optional<std::string> RealPath(const std::string& path) override {
    return Inside(path) ? real_.RealPath(path) : std::nullopt;
  }
  // Below a directory inside, no link is followed and no name climbs out.
  Opened<Directory> OpenDirectory(const std::string& path) override {
    if (!Inside(path)) return {nullptr, EACCES};
    return real_.OpenDirectory(path);
  }
  Opened<InputFile> OpenInput(const std::string& path) override {
    if (!Inside(path)) return {nullptr, EACCES};
    return real_.OpenInput(path);
  }
  Opened<OutputFile> OpenOutput(const std::string& path, OpenMode mode) override {
    if (!Inside(path)) return {nullptr, EACCES};
    return real_.OpenOutput(path, mode);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (!Inside(from) || !Inside(to)) return EACCES;
    return real_.Rename(from, to);
  }
  void Remove(const std::string& path) override {
    if (Inside(path)) real_.Remove(path);
  }
  void RemoveDirectory(const std::string& dir) override {
    if (Inside(dir)) real_.RemoveDirectory(dir);
  }
  int CheckWritableDirectory(const std::string& dir) override {
    return Inside(dir) ? real_.CheckWritableDirectory(dir) : EACCES;
  }
  Locked LockFile(const std::string& path, const std::string& owner) override {
    if (!Inside(path)) return {nullptr, EACCES, ""};
    return real_.LockFile(path, owner);
  }
  CopyResult CopyInto(const std::string& file, const std::string& target,
                      const std::string& temporary) override {
    if (!Inside(file)) return {EACCES, file};
    if (!Inside(target) || !Inside(temporary)) return {EACCES, target};
    return real_.CopyInto(file, target, temporary);
  }
  FileTime Clock() override { return real_.Clock(); }
  std::optional<std::string> Environment(const std::string& name) override {
    return real_.Environment(name);
  }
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
