/*
 * Wraps another Platform so that tests can make file operations fail the way a full disk, an
 * unwritable directory, a size or open-file limit, a vanished file or an interrupted read would.
 * The platform, and the directories and files it hands out, pass each call to their inner
 * counterpart after asking the FaultyPlatform for a fault. Directories check WriteFault, OpenFault
 * and TooManyOpenFiles before delegating. Output files ask FileSizeFault and then NextWriteFault
 * before each write, and input files clamp each read to short_reads(). Every file made by Wrap
 * counts itself as open from construction to destruction. All fault settings live in the one
 * FaultyPlatform shared by everything it hands out, so it must outlive them.
 */
#include "platform/faulty_platform.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/text.h"

namespace morvane {
namespace {

class FaultyInputFile : public InputFile {
 public:
  FaultyInputFile(std::unique_ptr<InputFile> inner, FaultyPlatform& platform)
      : inner_(std::move(inner)), platform_(platform) {
    // The file counts as open for its whole lifetime, so LimitOpenFiles keeps counting it until
    // the wrapper is destroyed.
    platform_.FileOpened();
  }
  ~FaultyInputFile() override { platform_.FileClosed(); }

  ReadResult Read(char* data, std::size_t size) override {
    return inner_->Read(data, Shorter(size));
  }
  ReadResult ReadAt(char* data, std::size_t size, std::uint64_t offset) override {
    return inner_->ReadAt(data, Shorter(size), offset);
  }
  const FileStatus& status() const override { return inner_->status(); }

 private:
  // The limit is read at every call, so a ShortReads set after opening still applies. With
  // ShortReads(4), a 10-byte read asks the inner file for only 4 bytes.
  std::size_t Shorter(std::size_t size) const {
    const std::size_t limit = platform_.short_reads();
    return limit > 0 ? std::min(size, limit) : size;
  }

  std::unique_ptr<InputFile> inner_;
  FaultyPlatform& platform_;
};

// written_ starts at the size found when the file was opened for appending, so LimitFileSize
// applies to the whole file, not just to this session's bytes.
class FaultyOutputFile : public OutputFile {
 public:
  FaultyOutputFile(std::unique_ptr<OutputFile> inner, FaultyPlatform& platform,
                   std::uint64_t written)
      : inner_(std::move(inner)), platform_(platform), written_(written) {
    platform_.FileOpened();
  }
  ~FaultyOutputFile() override { platform_.FileClosed(); }

  int Write(const char* data, std::size_t size) override {
    std::size_t fits = size;
    // The file-size fault is checked first. When it fires, NextWriteFault is not called, so that
    // write neither counts toward FailWrite's nth nor spends the FailAfterBytes budget.
    int fault = platform_.FileSizeFault(written_, size, fits);
    if (fault == 0) fault = platform_.NextWriteFault(size, fits);
    // Whatever still fits is written before the fault is returned, as a real partial write would
    // do. Under LimitFileSize(10) with 8 bytes written, a 5-byte write stores 2 bytes, written_
    // becomes 10, and EFBIG is returned.
    if (fits > 0) {
      // An error from the inner file wins over any injected fault, and written_ then stays
      // unchanged.
      if (const int error = inner_->Write(data, fits); error != 0) return error;
      written_ += fits;
    }
    return fault;
  }
  // Closing does not lower the open-file count; only destruction does.
  int Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  FaultyPlatform& platform_;
  std::uint64_t written_;  // the file's size
};

// A directory of the inner platform whose calls fail as the platform's do,
// by the paths of its entries.
class FaultyDirectory : public Directory {
 public:
  FaultyDirectory(std::unique_ptr<Directory> inner, FaultyPlatform& platform)
      : Directory(inner->path()), inner_(std::move(inner)), platform_(platform) {}

  std::optional<FileStatus> Status(const std::string& name) override {
    return inner_->Status(name);
  }

  Opened<Directory> OpenDirectory(const std::string& name, bool create) override {
    // A directory that cannot be made is only opened, and is missing.
    if (create && platform_.WriteFault(PathOf(name)) != 0) create = false;
    Opened<Directory> opened = inner_->OpenDirectory(name, create);
    // Each directory opened below this one is wrapped too, so faults reach every level of a walk.
    if (opened.file) {
      opened.file = std::make_unique<FaultyDirectory>(std::move(opened.file), platform_);
    }
    return opened;
  }

  Opened<InputFile> OpenInput(const std::string& name) override {
    // A requested open error wins over EMFILE. Only after both checks pass is the inner file
    // opened and wrapped.
    if (const int error = platform_.OpenFault(PathOf(name)); error != 0) return {nullptr, error};
    if (platform_.TooManyOpenFiles()) return {nullptr, EMFILE};
    return platform_.Wrap(inner_->OpenInput(name));
  }

  Opened<OutputFile> OpenOutput(const std::string& name, OpenMode mode) override {
    if (const int error = platform_.WriteFault(PathOf(name)); error != 0) return {nullptr, error};
    if (platform_.TooManyOpenFiles()) return {nullptr, EMFILE};
    std::uint64_t written = 0;
    // An append starts counting from the existing size, so a file already at LimitFileSize fails
    // its first non-empty write with nothing written.
    if (mode == OpenMode::kAppend) {
      if (const std::optional<FileStatus> status = inner_->Status(name)) written = status->size;
    }
    return platform_.Wrap(inner_->OpenOutput(name, mode), written);
  }

  int Rename(const std::string& from, const std::string& to) override {
    // Only the destination is checked, so a file can be renamed out of a failing directory but not
    // into it.
    if (const int error = platform_.WriteFault(PathOf(to)); error != 0) return error;
    return inner_->Rename(from, to);
  }

  // Removal is never faulted.
  void Remove(const std::string& name) override { inner_->Remove(name); }

  int CheckWritable() override {
    if (const int error = platform_.WriteFault(path()); error != 0) return error;
    return inner_->CheckWritable();
  }

  CopyResult CopyInto(const std::string& file, const std::string& name,
                      const std::string& temporary) override {
    std::string path;
    // CopyFault also charges the copy to the write counters, and path names whichever of source or
    // target the error concerns.
    if (const int error = platform_.CopyFault(file, PathOf(name), path); error != 0) {
      return {error, path};
    }
    return inner_->CopyInto(file, name, temporary);
  }

 private:
  std::unique_ptr<Directory> inner_;
  FaultyPlatform& platform_;
};

}  // namespace

// An nth of 0 or less turns the counter off, because NextWriteFault only counts while the counter
// is positive.
void FaultyPlatform::FailWrite(int nth, int error) {
  writes_until_failure_ = nth;
  write_error_ = error;
}

void FaultyPlatform::FailAfterBytes(std::uint64_t bytes) {
  bytes_limited_ = true;
  bytes_left_ = bytes;
}

void FaultyPlatform::LimitFileSize(std::uint64_t bytes) { file_size_limit_ = bytes; }

void FaultyPlatform::LimitOpenFiles(int count) { open_files_limit_ = count; }

// Only one failing directory is kept, so a later call replaces it. An error of 0 turns the fault
// off, because WriteFault returns 0 whenever failing_dir_error_ is 0.
void FaultyPlatform::FailWritesBelow(const std::string& dir, int error) {
  failing_dir_ = LexicalForm(dir);
  failing_dir_error_ = error;
}

void FaultyPlatform::FailOpen(const std::string& path, int error) {
  // Entries pile up, and OpenFault returns the first match, so an earlier entry for a path wins
  // over a later one.
  failing_opens_.emplace_back(LexicalForm(path), error);
}

void FaultyPlatform::VanishAfterListing(const std::string& path, int nth) {
  // Only listings that show the file count. An nth of 0 or less never removes it, because List
  // skips entries with no listings left.
  vanishing_.push_back({LexicalForm(path), nth});
}

int FaultyPlatform::NextWriteFault(std::size_t size, std::size_t& fits) {
  fits = size;
  // A write that FailWrite fails writes nothing and spends none of the byte budget. With 100 bytes
  // left, a 150-byte write gets fits 100 and ENOSPC; after that, any non-empty write gets fits 0
  // and ENOSPC, while an empty write still succeeds.
  if (writes_until_failure_ > 0 && --writes_until_failure_ == 0) {
    fits = 0;
    return write_error_;
  }
  if (!bytes_limited_) return 0;
  if (size <= bytes_left_) {
    bytes_left_ -= size;
    return 0;
  }
  fits = static_cast<std::size_t>(bytes_left_);
  bytes_left_ = 0;
  return ENOSPC;
}

int FaultyPlatform::FileSizeFault(std::uint64_t written, std::size_t size,
                                  std::size_t& fits) const {
  fits = size;
  // With no limit, or a write ending at or below the limit, nothing fails. Otherwise fits is the
  // room left below the limit, or 0 when the file is already at or past it.
  if (!file_size_limit_ || written + size <= *file_size_limit_) return 0;
  fits = written < *file_size_limit_ ? static_cast<std::size_t>(*file_size_limit_ - written) : 0;
  return EFBIG;
}

int FaultyPlatform::WriteFault(const std::string& path) const {
  // The check matches the directory itself or any path lexically inside it; links are not
  // resolved.
  if (failing_dir_error_ == 0 || !IsSameOrInside(LexicalForm(path), failing_dir_)) return 0;
  return failing_dir_error_;
}

void FaultyPlatform::SetTextEncoding(TextEncoding encoding) {
  // The encoding is set on both this platform and the inner one, so paths converted by either of
  // them agree.
  Platform::SetTextEncoding(encoding);
  inner_.SetTextEncoding(encoding);
}

std::string FaultyPlatform::ProjectFilePath(const std::string& typed) {
  return inner_.ProjectFilePath(typed);
}

std::vector<DirEntry> FaultyPlatform::List(const std::string& dir) {
  // The listing is taken before any removal, so the listing that triggers a vanishing still shows
  // the file and the next one does not.
  std::vector<DirEntry> entries = inner_.List(dir);
  const std::string form = LexicalForm(dir);
  for (Vanishing& vanishing : vanishing_) {
    // Only vanishings whose parent is exactly this directory apply. The name is what follows the
    // directory and its slash.
    if (vanishing.listings_left <= 0 || DirectoryOf(vanishing.path) != form) continue;
    const std::string name = vanishing.path.substr(form.size() + 1);
    const bool shown = std::any_of(entries.begin(), entries.end(),
                                   [&](const DirEntry& entry) { return entry.name == name; });
    // The countdown moves only when the file appears in this listing.
    if (shown && --vanishing.listings_left == 0) inner_.Remove(vanishing.path);
  }
  return entries;
}

std::optional<FileStatus> FaultyPlatform::Status(const std::string& path) {
  return inner_.Status(path);
}

void FaultyPlatform::MakeDirs(const std::string& path) {
  // Under a write fault no directory is made and nothing is reported; the failure shows up only
  // when the path is used.
  if (WriteFault(path) == 0) inner_.MakeDirs(path);
}

int FaultyPlatform::OpenFault(const std::string& path) const {
  // Paths are compared in lexical form, so different spellings of the same path match.
  const std::string form = LexicalForm(path);
  for (const auto& [failing, error] : failing_opens_) {
    if (failing == form) return error;
  }
  return 0;
}

Opened<InputFile> FaultyPlatform::Wrap(Opened<InputFile> opened) {
  // A failed inner open comes back unchanged, with its error and no wrapper.
  if (opened.file) opened.file = std::make_unique<FaultyInputFile>(std::move(opened.file), *this);
  return opened;
}

Opened<OutputFile> FaultyPlatform::Wrap(Opened<OutputFile> opened, std::uint64_t written) {
  if (opened.file) {
    opened.file = std::make_unique<FaultyOutputFile>(std::move(opened.file), *this, written);
  }
  return opened;
}

std::optional<std::string> FaultyPlatform::RealPath(const std::string& path) {
  return inner_.RealPath(path);
}

Opened<Directory> FaultyPlatform::OpenDirectory(const std::string& path) {
  // Opening a directory is never faulted; faults apply only to calls made through the returned
  // wrapper.
  Opened<Directory> opened = inner_.OpenDirectory(path);
  if (opened.file) {
    opened.file = std::make_unique<FaultyDirectory>(std::move(opened.file), *this);
  }
  return opened;
}

Opened<InputFile> FaultyPlatform::OpenInput(const std::string& path) {
  if (const int error = OpenFault(path); error != 0) return {nullptr, error};
  if (TooManyOpenFiles()) return {nullptr, EMFILE};
  return Wrap(inner_.OpenInput(path));
}

Opened<OutputFile> FaultyPlatform::OpenOutput(const std::string& path, OpenMode mode) {
  if (const int error = WriteFault(path); error != 0) return {nullptr, error};
  if (TooManyOpenFiles()) return {nullptr, EMFILE};
  // Appending goes on from the file's size.
  std::uint64_t written = 0;
  if (mode == OpenMode::kAppend) {
    if (const std::optional<FileStatus> status = inner_.Status(path)) written = status->size;
  }
  return Wrap(inner_.OpenOutput(path, mode), written);
}

int FaultyPlatform::Rename(const std::string& from, const std::string& to) {
  if (const int error = WriteFault(to); error != 0) return error;
  return inner_.Rename(from, to);
}

void FaultyPlatform::Remove(const std::string& path) { inner_.Remove(path); }

void FaultyPlatform::RemoveDirectory(const std::string& dir) { inner_.RemoveDirectory(dir); }

int FaultyPlatform::CheckWritableDirectory(const std::string& dir) {
  if (const int error = WriteFault(dir); error != 0) return error;
  return inner_.CheckWritableDirectory(dir);
}

int FaultyPlatform::CopyFault(const std::string& file, const std::string& target,
                              std::string& path) {
  // The checks run in the order a copy meets them: reading the source, writing the target, then
  // holding both open at once (hence two more files), then size and space. Before each check, path
  // is set to the path that check concerns; for EMFILE it goes back to the source.
  path = file;
  if (const int error = OpenFault(file); error != 0) return error;
  path = target;
  if (const int error = WriteFault(target); error != 0) return error;
  if (TooManyOpenFiles(2)) {
    path = file;
    return EMFILE;
  }
  // The copy's bytes count as written, as one write.
  if (const std::optional<FileStatus> status = inner_.Status(file); status && status->is_regular) {
    // Only a regular source is charged, so a missing source or a directory passes. Under
    // FailAfterBytes a copy that does not fit fails as a whole while still using up the rest of
    // the budget; the fits value is ignored.
    const auto size = static_cast<std::size_t>(status->size);
    std::size_t fits = 0;
    int error = FileSizeFault(0, size, fits);
    if (error == 0) error = NextWriteFault(size, fits);
    if (error != 0) return error;
  }
  return 0;
}

Locked FaultyPlatform::LockFile(const std::string& path, const std::string& owner) {
  // A lock under a failing directory fails with that error and an empty owner.
  if (const int error = WriteFault(path); error != 0) return {nullptr, error, ""};
  return inner_.LockFile(path, owner);
}

CopyResult FaultyPlatform::CopyInto(const std::string& file, const std::string& target,
                                    const std::string& temporary) {
  std::string path;
  if (const int error = CopyFault(file, target, path); error != 0) return {error, path};
  return inner_.CopyInto(file, target, temporary);
}

FileTime FaultyPlatform::Clock() { return inner_.Clock(); }

std::optional<std::string> FaultyPlatform::Environment(const std::string& name) {
  return inner_.Environment(name);
}

std::string FaultyPlatform::DateText(std::int64_t when, bool with_time) {
  return inner_.DateText(when, with_time);
}

}  // namespace morvane
