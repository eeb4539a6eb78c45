#ifndef MORVANE_PLATFORM_FAULTY_PLATFORM_H_
#define MORVANE_PLATFORM_FAULTY_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace morvane {

// A Platform that passes every call on to another one and fails some on
// request, as a disk that fills up, a directory without write access, a
// file taken away by another program or reads cut short by signals would.
// Faults last until they are asked for again.
class FaultyPlatform : public Platform {
 public:
  explicit FaultyPlatform(Platform& inner) : inner_(inner) {}

  // The `nth` write from now on (1 is the next one), to any file, fails
  // with `error` without writing anything.
  void FailWrite(int nth, int error);
  // Once `bytes` more bytes have been written, to any files, a write fails
  // with ENOSPC after writing what still fits, and every later write too.
  void FailAfterBytes(std::uint64_t bytes);
  // A file that would grow past `bytes` bytes takes what fits and fails
  // with EFBIG, as under a limit on file sizes; a copy of a larger file
  // fails.
  void LimitFileSize(std::uint64_t bytes);
  // Opening a file while `count` files are open fails with EMFILE, as under
  // a limit on open files.
  void LimitOpenFiles(int count);
  // Writing below `dir` (or to it) fails with `error`: opening a file for
  // writing, renaming into it, copying into it, making directories there;
  // CheckWritableDirectory says so too.
  void FailWritesBelow(const std::string& dir, int error);
  // Opening the file `path` for reading, or copying it, fails with `error`.
  void FailOpen(const std::string& path, int error);
  // The file `path` is removed right after the `nth` listing of its
  // directory that shows it, as if another program took it away.
  void VanishAfterListing(const std::string& path, int nth = 1);
  // Every read gives at most `bytes` bytes, as a read cut short by a
  // signal does; 0 lifts the limit.
  void ShortReads(std::size_t bytes) { short_reads_ = bytes; }

  void SetTextEncoding(TextEncoding encoding) override;
  std::string ProjectFilePath(const std::string& typed) override;
  std::vector<DirEntry> List(const std::string& dir) override;
  std::optional<FileStatus> Status(const std::string& path) override;
  void HoldTree(const std::string& dir) override { inner_.HoldTree(dir); }
  void ReleaseTree() override { inner_.ReleaseTree(); }
  void MakeDirs(const std::string& path) override;
  std::optional<std::string> RealPath(const std::string& path) override;
  Opened<Directory> OpenDirectory(const std::string& path) override;
  Opened<InputFile> OpenInput(const std::string& path) override;
  Opened<OutputFile> OpenOutput(const std::string& path, OpenMode mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void RemoveDirectory(const std::string& dir) override;
  int CheckWritableDirectory(const std::string& dir) override;
  Locked LockFile(const std::string& path, const std::string& owner) override;
  CopyResult CopyInto(const std::string& file, const std::string& target,
                      const std::string& temporary) override;
  FileTime Clock() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::string DateText(std::int64_t when, bool with_time) override;

  // Used by the files this platform hands out.
  // The error of the next write of `size` bytes, or 0; `fits` receives how
  // many of its bytes are written before the failure.
  int NextWriteFault(std::size_t size, std::size_t& fits);
  // The error of a write of `size` bytes to a file that holds `written`
  // bytes, or 0, under LimitFileSize; `fits` as for NextWriteFault.
  int FileSizeFault(std::uint64_t written, std::size_t size, std::size_t& fits) const;
  // Counts the files open now.
  void FileOpened() { ++open_files_; }
  void FileClosed() { --open_files_; }
  std::size_t short_reads() const { return short_reads_; }

  // The faults of the calls on the file `path`, or 0, for the directories
  // this platform hands out: writing to it, opening it for reading (or
  // copying it), opening one more file.
  int WriteFault(const std::string& path) const;
  int OpenFault(const std::string& path) const;
  bool TooManyOpenFiles(int more = 1) const {
    return open_files_limit_ > 0 && open_files_ + more > open_files_limit_;
  }
  // The fault of copying `file` to `target`, or 0; `path` receives the path
  // it concerns.
  int CopyFault(const std::string& file, const std::string& target, std::string& path);
  // Wraps a file that the inner platform opened, so that it fails on request.
  Opened<InputFile> Wrap(Opened<InputFile> opened);
  Opened<OutputFile> Wrap(Opened<OutputFile> opened, std::uint64_t written);

 private:
  struct Vanishing {
    std::string path;
    int listings_left;
  };

  Platform& inner_;
  int writes_until_failure_ = 0;  // 0: no failing write asked for
  int write_error_ = 0;
  bool bytes_limited_ = false;
  std::uint64_t bytes_left_ = 0;
  std::string failing_dir_;
  int failing_dir_error_ = 0;
  std::vector<std::pair<std::string, int>> failing_opens_;
  std::vector<Vanishing> vanishing_;
  std::size_t short_reads_ = 0;
  std::optional<std::uint64_t> file_size_limit_;
  int open_files_limit_ = 0;  // 0: none
  int open_files_ = 0;
};

}  // namespace morvane

#endif  // MORVANE_PLATFORM_FAULTY_PLATFORM_H_
