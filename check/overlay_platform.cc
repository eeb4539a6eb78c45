/*
 * Gives a run a view of the file system in which every change it makes is kept in memory, keyed by
 * the exact path string, while the real platform below answers for every path the map does not
 * hold. Writes, made directories, renames, copies and removals each store an Entry. Status,
 * OpenInput and List look up that Entry first and fall through to the real platform when there is
 * none. A file renamed or copied from disk keeps only its source path, and its bytes are read when
 * it is opened. HeldDirectory sends directory-relative calls back to the overlay as full paths.
 * Stamp gives each change a time later than the one before.
 */
#include "check/overlay_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "io/temporary_file.h"

namespace morvane {

// Only a removal marker leaves data, copy_of and status unset. A written file holds data, and a
// file renamed or copied from disk holds copy_of; OpenInput relies on one of the two being set.
struct OverlayPlatform::Entry {
  Change change = Change::kNone;
  // A written file's bytes, shared with the output files still open on it.
  std::shared_ptr<std::string> data;
  // A copied file that the overlay reads from the real file system.
  std::string copy_of;
  // For a file with data, the size here is not kept up to date, because Status and OpenInput
  // measure data instead. For a copy_of entry, this is the disk file's status taken when it was
  // renamed or copied, size included.
  FileStatus status;
};

namespace {

// Device number of the files and directories the overlay makes, so that
// their identities never meet a real one.
constexpr std::uint64_t kOverlayDevice = ~std::uint64_t{0};

// A reader over a fixed string: Read moves its own offset, while ReadAt reads at any offset
// without moving it.
class MemoryInput : public InputFile {
 public:
  MemoryInput(std::shared_ptr<const std::string> data, FileStatus status)
      : data_(std::move(data)), status_(status) {}
  ReadResult Read(char* data, std::size_t size) override {
    const ReadResult read = ReadAt(data, size, offset_);
    offset_ += read.count;
    return read;
  }
  ReadResult ReadAt(char* data, std::size_t size, std::uint64_t offset) override {
    // A zero count at or past the end is what ReadFile and OpenInput take as end of file. For
    // example, with 10 bytes at offset 8 and size 5, the count is 2.
    if (offset >= data_->size()) return {};
    const std::size_t count = std::min<std::size_t>(size, data_->size() - offset);
    std::memcpy(data, data_->data() + offset, count);
    return {count, 0};
  }
  const FileStatus& status() const override { return status_; }

 private:
  std::shared_ptr<const std::string> data_;
  FileStatus status_;
  std::uint64_t offset_ = 0;
};

// Writes into an entry's bytes; the entry's size follows through Status,
// which measures the bytes.
class MemoryOutput : public OutputFile {
 public:
  explicit MemoryOutput(std::shared_ptr<std::string> data) : data_(std::move(data)) {}
  int Write(const char* data, std::size_t size) override {
    // After Close, a write fails with EBADF, and bytes appended before it stay in the entry.
    if (closed_) return EBADF;
    data_->append(data, size);
    return 0;
  }
  int Close() override {
    if (closed_) return EBADF;
    closed_ = true;
    return 0;
  }

 private:
  std::shared_ptr<std::string> data_;
  bool closed_ = false;
};


class NoLock : public FileLock {};

}  // namespace

// A directory of the overlay, reached by its path. An entry that is a
// symbolic link on disk, and that the run has not replaced, is refused as a
// real directory refuses it (ELOOP): the run never writes through it, and
// the check finds what the run would find.
class OverlayPlatform::HeldDirectory : public Directory {
 public:
  // The directory on disk is opened only when the overlay holds nothing for this path. If that
  // open fails, real_ stays null, and IsRealLink then always answers false.
  HeldDirectory(OverlayPlatform& overlay, const std::string& path)
      : Directory(path), overlay_(overlay) {
    if (!overlay_.Find(path)) {
      Opened<Directory> real = overlay_.real_.OpenDirectory(path);
      real_ = std::move(real.file);
    }
  }

  std::optional<FileStatus> Status(const std::string& name) override {
    // The disk directory answers for a link the run left alone, so the link is reported as disk
    // reports it.
    if (IsRealLink(name)) return real_->Status(name);
    return overlay_.Status(PathOf(name));
  }
  Opened<Directory> OpenDirectory(const std::string& name, bool create) override {
    if (IsRealLink(name)) return {nullptr, ELOOP};
    const std::string path = PathOf(name);
    // MakeDirs may stop without saying so; the status check after it tells whether the directory
    // now exists.
    if (create) overlay_.MakeDirs(path);
    const std::optional<FileStatus> status = overlay_.Status(path);
    if (!status) return {nullptr, ENOENT};
    if (!status->is_directory) return {nullptr, ENOTDIR};
    return {std::make_unique<HeldDirectory>(overlay_, path), 0};
  }
  Opened<InputFile> OpenInput(const std::string& name) override {
    if (IsRealLink(name)) return {nullptr, ELOOP};
    return overlay_.OpenInput(PathOf(name));
  }
  Opened<OutputFile> OpenOutput(const std::string& name, OpenMode mode) override {
    if (IsRealLink(name)) return {nullptr, ELOOP};
    return overlay_.OpenOutput(PathOf(name), mode);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return overlay_.Rename(PathOf(from), PathOf(to));
  }
  void Remove(const std::string& name) override { overlay_.Remove(PathOf(name)); }
  int CheckWritable() override { return overlay_.CheckWritableDirectory(path()); }
  CopyResult CopyInto(const std::string& file, const std::string& name,
                      const std::string& temporary) override {
    // `file` is passed as given, while the target and the temporary name are made relative to this
    // directory.
    return overlay_.CopyInto(file, PathOf(name), PathOf(temporary));
  }

 private:
  // True only when the disk directory is open, the overlay has no entry for the name, and disk
  // says the name is a link. A name the run replaced is therefore treated as a plain entry.
  bool IsRealLink(const std::string& name) {
    if (!real_ || overlay_.Find(PathOf(name))) return false;
    const std::optional<FileStatus> status = real_->Status(name);
    return status && status->is_link;
  }

  OverlayPlatform& overlay_;
  std::unique_ptr<Directory> real_;  // the directory on disk, when the run left it as it is
};

OverlayPlatform::OverlayPlatform(Platform& real) : real_(real) {}
OverlayPlatform::~OverlayPlatform() = default;

// An exact string lookup: "a/./b" and "a/b" are different keys.
const OverlayPlatform::Entry* OverlayPlatform::Find(const std::string& path) const {
  const auto found = entries_.find(path);
  return found == entries_.end() ? nullptr : &found->second;
}

OverlayPlatform::Change OverlayPlatform::ChangeAt(const std::string& path) const {
  const Entry* entry = Find(path);
  return entry ? entry->change : Change::kNone;
}

// The result is always later than the last one given, even if the clock stands still or goes back.
// For example, with the last stamp at 5 s and 999999999 ns and the clock no later, the result is 6
// s and 0 ns.
FileTime OverlayPlatform::Stamp() {
  FileTime now = real_.Clock();
  if (now <= last_stamp_) {
    now = last_stamp_;
    if (++now.nanoseconds >= 1000000000) {
      now.nanoseconds = 0;
      ++now.seconds;
    }
  }
  last_stamp_ = now;
  return now;
}

// Each call takes a new inode number, so a path written again gets a new identity. The size is
// left to Status, which measures data.
OverlayPlatform::Entry OverlayPlatform::NewFile(std::shared_ptr<std::string> data,
                                                std::uint32_t permissions) {
  Entry entry;
  entry.change = Change::kWritten;
  entry.data = std::move(data);
  entry.status.is_regular = true;
  entry.status.id = {kOverlayDevice, next_inode_++};
  entry.status.modified = entry.status.changed = Stamp();
  entry.status.permissions = permissions;
  return entry;
}

// Goes through OpenInput, so both overlay files and untouched disk files are read, and any open or
// read error gives nullopt.
std::optional<std::string> OverlayPlatform::ReadFile(const std::string& path) {
  Opened<InputFile> in = OpenInput(path);
  if (!in.file) return std::nullopt;
  std::string bytes;
  char block[65536];
  for (;;) {
    const ReadResult read = in.file->Read(block, sizeof block);
    if (read.error != 0) return std::nullopt;
    if (read.count == 0) return bytes;
    bytes.append(block, read.count);
  }
}

std::string OverlayPlatform::ProjectFilePath(const std::string& typed) {
  return real_.ProjectFilePath(typed);
}

// A path the overlay holds as a file or as removed lists nothing. A directory the run made is not
// read from disk at all. For other directories, disk names that have any overlay entry are dropped
// first and then added back from the map, unless they are removal markers.
std::vector<DirEntry> OverlayPlatform::List(const std::string& dir) {
  const Entry* own = Find(dir);
  if (own && own->change != Change::kDirectory) return {};
  std::vector<DirEntry> entries;
  if (!own) {
    for (DirEntry& entry : real_.List(dir)) {
      if (!Find(dir + "/" + entry.name)) entries.push_back(std::move(entry));
    }
  }
  // The overlay's own entries directly inside `dir`.
  const std::string prefix = dir + "/";
  // The map is sorted, so every key under the prefix follows lower_bound in one run; deeper keys
  // such as "d/x/y" for dir "d" are skipped by the '/' test.
  for (auto it = entries_.lower_bound(prefix);
       it != entries_.end() && it->first.starts_with(prefix); ++it) {
    const std::string name = it->first.substr(prefix.size());
    if (name.find('/') != std::string::npos || it->second.change == Change::kRemoved) continue;
    DirEntry entry;
    entry.name = name;
    entry.is_directory = it->second.status.is_directory;
    entry.hidden = name.starts_with('.');
    entry.id = it->second.status.id;
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), WalkOrder);
  return entries;
}

// A removal marker hides the path, and a written file's size is measured from its current bytes.
std::optional<FileStatus> OverlayPlatform::Status(const std::string& path) {
  const Entry* entry = Find(path);
  if (!entry) return real_.Status(path);
  if (entry->change == Change::kRemoved) return std::nullopt;
  FileStatus status = entry->status;
  if (entry->data) status.size = entry->data->size();
  return status;
}

// A directory the run made always takes new files. A path the run removed gives ENOENT, and one it
// wrote as a file gives ENOTDIR.
int OverlayPlatform::CanCreateIn(const std::string& dir) {
  const Entry* entry = Find(dir);
  if (!entry) return real_.CheckWritableDirectory(dir);
  if (entry->change == Change::kDirectory) return 0;
  return entry->change == Change::kRemoved ? ENOENT : ENOTDIR;
}

// For example, with "/a/b", the first search from index 1 finds the '/' at 2 and gives "/a", and
// the next finds none and gives "/a/b". The empty root before the leading '/' is never produced.
void OverlayPlatform::MakeDirs(const std::string& path) {
  // Every missing directory along `path`, the outermost first; a directory
  // that the real file system would refuse to make stops the chain there.
  std::size_t end = 0;
  while (end != std::string::npos) {
    end = path.find('/', end + 1);
    const std::string dir = path.substr(0, end);
    if (dir.empty()) continue;
    const std::optional<FileStatus> status = Status(dir);
    if (status) {
      if (!status->is_directory) return;
      continue;
    }
    // Directories made earlier in the chain are kept when a later one is refused.
    if (CanCreateIn(DirectoryOf(dir)) != 0) return;
    Entry entry;
    entry.change = Change::kDirectory;
    entry.status.is_directory = true;
    entry.status.id = {kOverlayDevice, next_inode_++};
    entry.status.modified = entry.status.changed = Stamp();
    entry.status.permissions = 0755;
    entries_[dir] = std::move(entry);
  }
}

// A removal marker or a made directory fails at once. A copy_of entry is read whole from disk at
// open, under the status stored at rename or copy time.
Opened<InputFile> OverlayPlatform::OpenInput(const std::string& path) {
  const Entry* entry = Find(path);
  if (!entry) return real_.OpenInput(path);
  switch (entry->change) {
    case Change::kRemoved:
      return {nullptr, ENOENT};
    case Change::kDirectory:
      return {nullptr, EISDIR};
    default:
      break;
  }
  if (!entry->copy_of.empty()) {
    Opened<InputFile> in = real_.OpenInput(entry->copy_of);
    if (!in.file) return in;
    std::string bytes;
    char block[65536];
    for (;;) {
      const ReadResult read = in.file->Read(block, sizeof block);
      if (read.error != 0) return {nullptr, read.error};
      if (read.count == 0) break;
      bytes.append(block, read.count);
    }
    return {std::make_unique<MemoryInput>(std::make_shared<const std::string>(std::move(bytes)),
                                          entry->status)};
  }
  FileStatus status = entry->status;
  status.size = entry->data->size();
  // A reader sees the bytes as they are now, not what is written later.
  return {std::make_unique<MemoryInput>(std::make_shared<const std::string>(*entry->data),
                                        status)};
}

// The checks run in order: a directory, then an existing file under kCreateNew, then a missing
// file under kAppend, then the parent. Appending keeps the old bytes and permissions, and any
// other mode starts empty with 0644. Either way, the entry is replaced with a new identity.
Opened<OutputFile> OverlayPlatform::OpenOutput(const std::string& path, OpenMode mode) {
  const std::optional<FileStatus> status = Status(path);
  if (status && status->is_directory) return {nullptr, EISDIR};
  if (status && mode == OpenMode::kCreateNew) return {nullptr, EEXIST};
  if (!status && mode == OpenMode::kAppend) return {nullptr, ENOENT};
  if (!status) {
    const std::string dir = DirectoryOf(path);
    const std::optional<FileStatus> dir_status = Status(dir);
    if (!dir_status) return {nullptr, ENOENT};
    if (!dir_status->is_directory) return {nullptr, ENOTDIR};
    if (const int error = CanCreateIn(dir); error != 0) return {nullptr, error};
  }
  auto data = std::make_shared<std::string>();
  std::uint32_t permissions = 0644;
  if (mode == OpenMode::kAppend) {
    std::optional<std::string> old = ReadFile(path);
    // When the old bytes cannot be read, the append fails with EACCES, and the existing entry is
    // left as it was.
    if (!old) return {nullptr, EACCES};
    *data = std::move(*old);
    permissions = status->permissions;
  }
  // The entry is stored before any write, so a reader opened while the file is being written sees
  // the bytes so far.
  entries_[path] = NewFile(data, permissions);
  return {std::make_unique<MemoryOutput>(std::move(data))};
}

// An entry is erased when disk has nothing at the path, because erasing it already makes Status
// fall through to disk and answer nullopt. For example, a file the run created and then removed
// leaves no entry.
void OverlayPlatform::Hide(const std::string& path) {
  if (real_.Status(path)) {
    Entry removed;
    removed.change = Change::kRemoved;
    entries_[path] = std::move(removed);
  } else {
    entries_.erase(path);
  }
}

// The existence of the source is checked before from == to is accepted. An existing file at the
// destination is replaced, and a missing or non-directory parent gives ENOENT.
int OverlayPlatform::Rename(const std::string& from, const std::string& to) {
  const std::optional<FileStatus> from_status = Status(from);
  if (!from_status) return ENOENT;
  if (from == to) return 0;
  const std::optional<FileStatus> to_status = Status(to);
  if (to_status && to_status->is_directory) return EISDIR;
  if (!to_status) {
    const std::optional<FileStatus> dir = Status(DirectoryOf(to));
    if (!dir || !dir->is_directory) return ENOENT;
  }
  if (from_status->is_directory) return EXDEV;  // the engine renames files only
  Entry moved;
  // The entry is copied before Hide, which may erase the entry this pointer refers to. The
  // identity moves with the file, and only the changed time is new.
  if (const Entry* entry = Find(from)) {
    moved = *entry;
  } else {
    moved.change = Change::kWritten;
    moved.copy_of = from;
    moved.status = *from_status;
  }
  moved.status.changed = Stamp();
  Hide(from);
  entries_[to] = std::move(moved);
  return 0;
}

// A missing path or a directory is ignored.
void OverlayPlatform::Remove(const std::string& path) {
  const std::optional<FileStatus> status = Status(path);
  if (status && !status->is_directory) Hide(path);
}

// Removes only a directory that is empty as the overlay lists it.
void OverlayPlatform::RemoveDirectory(const std::string& dir) {
  const std::optional<FileStatus> status = Status(dir);
  if (status && status->is_directory && List(dir).empty()) Hide(dir);
}

int OverlayPlatform::CheckWritableDirectory(const std::string& dir) {
  const std::optional<FileStatus> status = Status(dir);
  if (!status) return ENOENT;
  return CanCreateIn(dir);
}

// The copy is stored in one step, so `temporary` is not used.
CopyResult OverlayPlatform::CopyInto(const std::string& file, const std::string& target,
                                     const std::string& temporary) {
  (void)temporary;
  const std::optional<FileStatus> source = Status(file);
  if (!source) return {ENOENT, file};
  if (!source->is_regular) return {source->is_directory ? EISDIR : EACCES, file};
  const std::optional<FileStatus> existing = Status(target);
  if (existing && existing->is_directory) return {EISDIR, target};
  if (const int error = CanCreateIn(DirectoryOf(target)); error != 0) return {error, target};
  Entry copy;
  if (const Entry* entry = Find(file)) {
    copy = *entry;
    // The bytes are duplicated, so later writes to the source or the copy are not seen by the
    // other. A copy_of source keeps only its disk path.
    if (copy.data) copy.data = std::make_shared<std::string>(*copy.data);
  } else {
    // Only readable files are copied: the real copy would fail on others.
    Opened<InputFile> in = real_.OpenInput(file);
    if (!in.file) return {in.error, file};
    copy.change = Change::kWritten;
    // The disk bytes are read only when the target is opened.
    copy.copy_of = file;
    copy.status = *source;
  }
  // Unlike a rename, a copy gets its own identity.
  copy.status.id = {kOverlayDevice, next_inode_++};
  copy.status.changed = Stamp();
  entries_[target] = std::move(copy);
  return {};
}

std::optional<std::string> OverlayPlatform::RealPath(const std::string& path) {
  return real_.RealPath(path);
}

Opened<Directory> OverlayPlatform::OpenDirectory(const std::string& path) {
  const std::optional<FileStatus> status = Status(path);
  if (!status) return {nullptr, ENOENT};
  if (!status->is_directory) return {nullptr, ENOTDIR};
  return {std::make_unique<HeldDirectory>(*this, path), 0};
}

Locked OverlayPlatform::LockFile(const std::string& path, const std::string& owner) {
  (void)path;
  (void)owner;
  return {std::make_unique<NoLock>(), 0, ""};
}

FileTime OverlayPlatform::Clock() { return real_.Clock(); }

std::optional<std::string> OverlayPlatform::Environment(const std::string& name) {
  return real_.Environment(name);
}

std::string OverlayPlatform::DateText(std::int64_t when, bool with_time) {
  return real_.DateText(when, with_time);
}

}  // namespace morvane
