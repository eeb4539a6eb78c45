/*
 * Keeps a whole file system in memory for tests. It is a map from link-free absolute keys to
 * shared nodes, with the root under the empty key and every other entry under a key such as
 * "/a/b". Resolve turns a path into such a key by walking components, applying the current
 * directory and following links, and the file operations start from it. Create adds a node under a
 * parent with the owner-write bit. Files, held directories and locks share nodes with the map. So
 * an open reader keeps its node after the entry goes, and a held directory notices when its key no
 * longer maps to the same node. Times come from a settable clock rounded down to a resolution, and
 * setup helpers such as AddFile and AddLink build trees without permission checks.
 */
#include "platform/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <utility>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"

namespace morvane {

enum NodeKind { kFile, kDirectory, kLink };

// One entry of the tree, shared by the map and by any open file, held directory or lock on it.
// Each node gets a fresh inode, so an entry that is replaced gets a new identity. modified follows
// content; changed also follows renames, permission and time changes.
struct MemoryPlatform::Node {
  NodeKind kind = kFile;
  std::string data;  // a file's bytes, or a link's target
  FileTime modified;
  FileTime changed;
  std::uint32_t permissions = 0;
  std::uint64_t inode = 0;
};

namespace {

// Links followed in one path before it counts as a loop, as on Linux.
constexpr int kMaxLinks = 40;

// Permission bits of a new file and directory: 0666 and 0777 less the usual
// umask 022.
constexpr std::uint32_t kNewFilePermissions = 0644;
constexpr std::uint32_t kNewDirectoryPermissions = 0755;

// Splits a path into its non-empty components, so repeated, leading and trailing slashes
// disappear: "/a//b/" gives a and b, and an empty path gives nothing. "." and ".." are kept for
// Resolve.
std::deque<std::string> Names(std::string_view path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) names.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

// "/a/b" gives "/a", and "/a" gives the root's empty key; the root's own parent is the root again.
std::string ParentKey(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

FileStatus StatusOf(const MemoryPlatform::Node& node) {
  FileStatus status;
  status.is_directory = node.kind == kDirectory;
  status.is_regular = node.kind == kFile;
  status.is_link = node.kind == kLink;
  // The first part of the id is always 1, so ids differ by inode alone. Only files report a size.
  status.id = {1, node.inode};
  status.size = node.kind == kFile ? node.data.size() : 0;
  status.modified = node.modified;
  status.changed = node.changed;
  status.permissions = node.permissions;
  return status;
}

class MemoryInputFile : public InputFile {
 public:
  // The status is a snapshot taken at opening, while reads see the node's current bytes.
  explicit MemoryInputFile(std::shared_ptr<MemoryPlatform::Node> node)
      : node_(std::move(node)), status_(StatusOf(*node_)) {}

  ReadResult Read(char* data, std::size_t size) override {
    // Sequential reads advance this reader's own offset, so two readers of the same node do not
    // disturb each other.
    const ReadResult read = ReadAt(data, size, offset_);
    offset_ += read.count;
    return read;
  }

  ReadResult ReadAt(char* data, std::size_t size, std::uint64_t offset) override {
    const std::string& bytes = node_->data;
    // At or past the end a read gives 0 bytes and no error. A 10-byte request at offset 7 of a
    // 9-byte file copies 2 bytes.
    if (offset >= bytes.size()) return {0, 0};
    const std::size_t count = std::min<std::size_t>(size, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, count, data);
    return {count, 0};
  }

  const FileStatus& status() const override { return status_; }

 private:
  // Shared with the platform, so a reader sees the file as it is now, and
  // keeps what it opened when the name goes, as on disk.
  std::shared_ptr<MemoryPlatform::Node> node_;
  FileStatus status_;
  std::uint64_t offset_ = 0;
};

class MemoryOutputFile : public OutputFile {
 public:
  MemoryOutputFile(std::shared_ptr<MemoryPlatform::Node> node, MemoryPlatform& platform)
      : node_(std::move(node)), platform_(platform) {}

  int Write(const char* data, std::size_t size) override {
    if (closed_) return EBADF;
    // Writes always append, because OpenOutput has already truncated for kCreate. Each write
    // stamps both times from the platform's clock.
    node_->data.append(data, size);
    node_->modified = node_->changed = platform_.FileTimeNow();
    return 0;
  }

  int Close() override {
    // A second Close, or any write after the first Close, gives EBADF.
    if (closed_) return EBADF;
    closed_ = true;
    return 0;
  }

 private:
  std::shared_ptr<MemoryPlatform::Node> node_;
  MemoryPlatform& platform_;
  bool closed_ = false;
};

// True for a name that is no entry's: empty, ".", ".." or holding a "/".
bool IsBadEntryName(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos;
}

}  // namespace

// A directory held open: its node, found again at every call where it was
// opened, as the in-memory platform never moves a directory. Once the node
// is no longer there, the directory is gone, and whatever is put in its
// place is never reached through it.
class MemoryPlatform::HeldDirectory : public Directory {
 public:
  // path is what callers see, as given or as built by PathOf; key_ is where the node sits and is
  // used for every lookup.
  HeldDirectory(std::string path, MemoryPlatform& platform, std::string key,
                std::shared_ptr<Node> node)
      : Directory(std::move(path)), platform_(platform), key_(std::move(key)), node_(node) {}

  std::optional<FileStatus> Status(const std::string& name) override {
    // The last component is not followed, so a link reports itself.
    const Resolved where = Entry(name);
    if (!where.node) return std::nullopt;
    return StatusOf(*where.node);
  }

  Opened<Directory> OpenDirectory(const std::string& name, bool create) override {
    Resolved where = Entry(name);
    if (where.error != 0) return {nullptr, where.error};
    // A missing entry is created as a directory only under a writable parent, and is then looked
    // up again. When creation is refused the entry stays missing and the call gives ENOENT.
    if (!where.node && create && platform_.Create(where, platform_.NewNode(kDirectory)) == 0) {
      where = Entry(name);
    }
    if (!where.node) return {nullptr, ENOENT};
    // A link as the entry is refused with ELOOP rather than followed.
    if (where.node->kind == kLink) return {nullptr, ELOOP};
    if (where.node->kind != kDirectory) return {nullptr, ENOTDIR};
    return {std::make_unique<HeldDirectory>(PathOf(name), platform_, where.path, where.node), 0};
  }

  Opened<InputFile> OpenInput(const std::string& name) override {
    const Resolved where = Entry(name);
    if (where.error != 0) return {nullptr, where.error};
    if (where.node && where.node->kind == kLink) return {nullptr, ELOOP};
    // where.path is link-free and the entry is not a link, so the platform's own open reaches this
    // very entry.
    return platform_.OpenInput(where.path);
  }

  Opened<OutputFile> OpenOutput(const std::string& name, OpenMode mode) override {
    const Resolved where = Entry(name);
    if (where.error != 0) return {nullptr, where.error};
    if (where.node && where.node->kind == kLink) {
      // With kCreateNew an existing link counts as existing; the other modes refuse to follow it.
      return {nullptr, mode == OpenMode::kCreateNew ? EEXIST : ELOOP};
    }
    return platform_.OpenOutput(where.path, mode);
  }

  int Rename(const std::string& from, const std::string& to) override {
    const Resolved source = Entry(from);
    const Resolved target = Entry(to);
    // Both names are resolved before either error is returned, and the source's error comes first.
    if (source.error != 0) return source.error;
    if (target.error != 0) return target.error;
    return platform_.Rename(source.path, target.path);
  }

  void Remove(const std::string& name) override {
    if (const Resolved where = Entry(name); where.error == 0) platform_.Remove(where.path);
  }

  int CheckWritable() override {
    if (!Here()) return ENOENT;
    return platform_.CheckWritableDirectory(key_);
  }

  CopyResult CopyInto(const std::string& file, const std::string& name,
                      const std::string& temporary) override {
    const Resolved target = Entry(name);
    const Resolved place = Entry(temporary);
    if (target.error != 0) return {target.error, PathOf(name)};
    if (place.error != 0) return {place.error, PathOf(name)};
    CopyResult result = platform_.CopyInto(file, target.path, place.path);
    // Errors about the source keep its path. Errors the platform reports by key are given back as
    // this directory's path for name.
    if (!result.ok() && result.path != file) result.path = PathOf(name);
    return result;
  }

 private:
  bool Here() const {
    const auto found = platform_.nodes_.find(key_);
    // The directory counts as here only while its key maps to the very node opened. A directory
    // that was removed, or replaced by a new node, reads as gone.
    return found != platform_.nodes_.end() && found->second == node_;
  }

  // The entry `name` of this directory, its last link not followed.
  Resolved Entry(const std::string& name) const {
    if (IsBadEntryName(name)) return {PathOf(name), nullptr, EINVAL};
    if (!Here()) return {PathOf(name), nullptr, ENOENT};
    // key_ is absolute (empty for the root), so the joined path is absolute and the current
    // directory plays no part.
    return platform_.Resolve(key_ + "/" + name, false);
  }

  MemoryPlatform& platform_;
  std::string key_;  // the directory's path without links
  std::shared_ptr<Node> node_;
};

class MemoryPlatform::HeldLock : public FileLock {
 public:
  HeldLock(MemoryPlatform& platform, std::string key, std::shared_ptr<Node> node)
      : platform_(platform), key_(std::move(key)), node_(std::move(node)) {}
  // Releasing the lock takes its inode out of locked_. It then removes the lock file, but only if
  // the same node still sits at its key.
  ~HeldLock() override {
    std::vector<std::uint64_t>& locked = platform_.locked_;
    locked.erase(std::find(locked.begin(), locked.end(), node_->inode));
    const auto found = platform_.nodes_.find(key_);
    if (found != platform_.nodes_.end() && found->second == node_) platform_.nodes_.erase(found);
  }

 private:
  MemoryPlatform& platform_;
  std::string key_;
  std::shared_ptr<Node> node_;
};

MemoryPlatform::MemoryPlatform() {
  std::shared_ptr<Node> root = NewNode(kDirectory);
  // The root lives under the empty key, which RemoveAll and RemoveDirectory refuse to remove.
  nodes_[""] = std::move(root);
}

MemoryPlatform::~MemoryPlatform() = default;

// kind arrives as an int and is cast to NodeKind. Links get file permissions, and inodes count up
// from next_inode_ and are never reused.
std::shared_ptr<MemoryPlatform::Node> MemoryPlatform::NewNode(int kind) {
  auto node = std::make_shared<Node>();
  node->kind = static_cast<NodeKind>(kind);
  node->modified = node->changed = FileTimeNow();
  node->permissions = kind == kDirectory ? kNewDirectoryPermissions : kNewFilePermissions;
  node->inode = next_inode_++;
  return node;
}

MemoryPlatform::Resolved MemoryPlatform::Resolve(const std::string& path, bool follow_last) const {
  // A relative path is prefixed with the current directory's components. A missing last component
  // returns its would-be key with no node and no error, which callers use to create it; a missing
  // earlier component gives ENOENT.
  std::deque<std::string> rest = Names(path);
  if (path.empty() || path.front() != '/') {
    std::deque<std::string> current = Names(current_directory_);
    rest.insert(rest.begin(), current.begin(), current.end());
  }
  // A link's target replaces its name in the walk, starting from the root if the target is
  // absolute and from the link's directory otherwise. At "/a", a link l to "../b" followed by x
  // becomes .., b, x and ends at "/b/x".
  std::string current;  // the path reached, without links
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // ".." at the root stays at the root, because ParentKey of the empty key is empty.
      current = ParentKey(current);
      continue;
    }
    std::string next = current + "/" + name;
    const auto found = nodes_.find(next);
    if (found == nodes_.end()) return {std::move(next), nullptr, rest.empty() ? 0 : ENOENT};
    const Node& node = *found->second;
    // A last link is followed only when follow_last is set; otherwise the link node itself is
    // returned.
    if (node.kind == kLink && (!rest.empty() || follow_last)) {
      // More than kMaxLinks links in one resolution count as a loop, whether or not they actually
      // form one.
      if (++links > kMaxLinks) return {std::move(next), nullptr, ELOOP};
      std::deque<std::string> target = Names(node.data);
      rest.insert(rest.begin(), target.begin(), target.end());
      if (!node.data.empty() && node.data.front() == '/') current.clear();
      continue;
    }
    // Only a directory may have components after it.
    if (!rest.empty() && node.kind != kDirectory) return {std::move(next), nullptr, ENOTDIR};
    current = std::move(next);
  }
  return {current, nodes_.at(current), 0};
}

int MemoryPlatform::Create(const Resolved& where, std::shared_ptr<Node> node) {
  // where comes from a Resolve that found its parent, so the parent is in the map. Creation needs
  // the parent's owner-write bit and stamps the parent's times, as a new entry does on disk.
  const std::shared_ptr<Node>& parent = nodes_.at(ParentKey(where.path));
  if ((parent->permissions & 0200) == 0) return EACCES;
  parent->modified = parent->changed = FileTimeNow();
  nodes_[where.path] = std::move(node);
  return 0;
}

void MemoryPlatform::AddFile(const std::string& path, const std::string& bytes) {
  // Missing parent directories are made without any permission check. An existing entry keeps its
  // node and just gets the new bytes.
  AddDirectory(ParentKey(LexicalForm(path)));
  const Resolved where = Resolve(path);
  if (where.node) {
    where.node->data = bytes;
    where.node->modified = where.node->changed = FileTimeNow();
    return;
  }
  std::shared_ptr<Node> node = NewNode(kFile);
  node->data = bytes;
  nodes_[where.path] = std::move(node);
}

void MemoryPlatform::AddDirectory(const std::string& path) {
  std::string current;
  // Each missing component becomes a directory regardless of permissions. Existing components are
  // passed through at their resolved keys.
  for (const std::string& name : Names(LexicalForm(path))) {
    const Resolved where = Resolve(current + "/" + name);
    if (!where.node) nodes_[where.path] = NewNode(kDirectory);
    current = where.path;
  }
}

void MemoryPlatform::AddLink(const std::string& path, const std::string& target) {
  AddDirectory(ParentKey(LexicalForm(path)));
  // The target is stored as given and not checked, and whatever was at the path is replaced.
  const Resolved where = Resolve(path, false);
  std::shared_ptr<Node> node = NewNode(kLink);
  node->data = target;
  nodes_[where.path] = std::move(node);
}

void MemoryPlatform::RemoveAll(const std::string& path) {
  const Resolved where = Resolve(path, false);
  // The root is never removed, and a link is removed itself rather than its target.
  if (!where.node || where.path.empty()) return;
  nodes_.erase(where.path);
  const std::string prefix = where.path + "/";
  // The map's order keeps every key starting with "path/" together from this lower bound, so one
  // sweep removes everything below.
  auto it = nodes_.lower_bound(prefix);
  while (it != nodes_.end() && it->first.starts_with(prefix)) it = nodes_.erase(it);
}

void MemoryPlatform::SetModTime(const std::string& path, FileTime time) {
  // changed goes to the clock's current time, as any metadata change does on disk.
  if (const Resolved where = Resolve(path); where.node) {
    where.node->modified = time;
    where.node->changed = FileTimeNow();
  }
}

void MemoryPlatform::SetPermissions(const std::string& path, std::uint32_t permissions) {
  if (const Resolved where = Resolve(path); where.node) {
    where.node->permissions = permissions;
    where.node->changed = FileTimeNow();
  }
}

std::optional<std::string> MemoryPlatform::ReadFile(const std::string& path) const {
  // Only a regular file gives bytes; a directory or a missing path gives nothing.
  const Resolved where = Resolve(path);
  if (!where.node || where.node->kind != kFile) return std::nullopt;
  return where.node->data;
}

std::map<std::string, std::string> MemoryPlatform::Tree(const std::string& dir) const {
  // Lists every descendant of dir, not just its direct entries, by key relative to dir. A file
  // gives its bytes, a directory "<dir>", and a link "-> " followed by its target; links inside
  // are not followed.
  std::map<std::string, std::string> tree;
  const Resolved where = Resolve(dir);
  if (!where.node) return tree;
  const std::string prefix = where.path + "/";
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
       ++it) {
    const Node& node = *it->second;
    std::string& value = tree[it->first.substr(prefix.size())];
    switch (node.kind) {
      case kFile:
        value = node.data;
        break;
      case kDirectory:
        value = "<dir>";
        break;
      case kLink:
        value = "-> " + node.data;
        break;
    }
  }
  return tree;
}

FileTime MemoryPlatform::FileTimeNow() const {
  const std::int64_t nanoseconds = clock_.seconds * 1000000000 + clock_.nanoseconds;
  // Rounds down to a multiple of resolution_ nanoseconds. Because % truncates toward zero, a
  // negative remainder steps down once more: -300000000 at a resolution of 1000000000 gives
  // -1000000000, that is {-1, 0}.
  std::int64_t rounded = nanoseconds - nanoseconds % resolution_;
  if (nanoseconds % resolution_ < 0) rounded -= resolution_;
  return {rounded / 1000000000, static_cast<std::int32_t>(rounded % 1000000000)};
}

void MemoryPlatform::AdvanceClock(std::int64_t nanoseconds) {
  // Keeps the nanoseconds in [0, 1000000000). {5, 200000000} advanced by -500000000 gives a total
  // of -300000000, which becomes {4, 700000000}.
  const std::int64_t total = clock_.nanoseconds + nanoseconds;
  std::int64_t seconds = total / 1000000000;
  std::int64_t rest = total % 1000000000;
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  clock_ = {clock_.seconds + seconds, static_cast<std::int32_t>(rest)};
}

void MemoryPlatform::SetEnvironment(const std::string& name, std::optional<std::string> value) {
  // Passing no value removes the variable.
  if (value) {
    environment_[name] = *std::move(value);
  } else {
    environment_.erase(name);
  }
}

std::string MemoryPlatform::ProjectFilePath(const std::string& typed) {
  // A relative path is taken from the current directory, and an empty normal form means the root,
  // written as "/". Under a non-UTF-8 encoding the result is converted to CP1252, and a name that
  // cannot be converted throws RunError.
  const std::string absolute =
      !typed.empty() && typed.front() == '/' ? typed : current_directory_ + "/" + typed;
  std::string normal = LexicalForm(absolute);
  if (normal.empty()) normal = "/";
  if (text_encoding() == TextEncoding::kUtf8) return normal;
  std::optional<std::string> converted = Utf8ToCp1252(normal);
  if (!converted) throw RunError(kErrUnconvertibleName + PrintableCp1252(normal));
  return *std::move(converted);
}

std::vector<DirEntry> MemoryPlatform::List(const std::string& dir) {
  const Resolved where = Resolve(dir);
  // A missing entry, a non-directory, or a directory without the owner-read bit lists as empty.
  if (!where.node || where.node->kind != kDirectory || (where.node->permissions & 0400) == 0) {
    return {};
  }
  std::vector<DirEntry> entries;
  const std::string prefix = where.path + "/";
  auto it = nodes_.lower_bound(prefix);
  while (it != nodes_.end() && it->first.starts_with(prefix)) {
    const std::string name = it->first.substr(prefix.size());
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
      // Below a sub-directory: go past everything under it at once.
      it = nodes_.lower_bound(prefix + name.substr(0, slash) + "0");
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.hidden = name.front() == '.';
    entry.is_link = it->second->kind == kLink;
    // A link is followed only to decide whether it names a directory. A dangling link is listed as
    // neither, and only directory entries get an id, the target's.
    const Resolved target = it->second->kind == kLink ? Resolve(it->first) : Resolved{};
    const Node* node = it->second->kind == kLink ? target.node.get() : it->second.get();
    if (node != nullptr && node->kind == kDirectory) {
      entry.is_directory = true;
      entry.id = {1, node->inode};
    }
    entries.push_back(std::move(entry));
    ++it;
  }
  // Entries come back in WalkOrder, not in the map's byte order.
  std::sort(entries.begin(), entries.end(), WalkOrder);
  return entries;
}

std::optional<FileStatus> MemoryPlatform::Status(const std::string& path) {
  const Resolved where = Resolve(path);
  if (!where.node) return std::nullopt;
  return StatusOf(*where.node);
}

void MemoryPlatform::MakeDirs(const std::string& path) {
  std::string current;
  // Unlike AddDirectory, this checks permissions through Create. It stops silently at the first
  // error, non-directory or refused creation, keeping whatever directories it made before that.
  for (const std::string& name : Names(LexicalForm(path))) {
    const Resolved where = Resolve(current + "/" + name);
    if (where.error != 0) return;
    if (where.node) {
      if (where.node->kind != kDirectory) return;
    } else if (Create(where, NewNode(kDirectory)) != 0) {
      return;
    }
    current = where.path;
  }
}

std::optional<std::string> MemoryPlatform::RealPath(const std::string& path) {
  const Resolved where = Resolve(path);
  if (!where.node) return std::nullopt;
  // The link-free key is returned, so the root comes back as an empty string.
  return where.path;
}

Opened<Directory> MemoryPlatform::OpenDirectory(const std::string& path) {
  const Resolved where = Resolve(path);
  if (where.error != 0) return {nullptr, where.error};
  if (!where.node) return {nullptr, ENOENT};
  if (where.node->kind != kDirectory) return {nullptr, ENOTDIR};
  // The held directory keeps path as given for display and the link-free key for its lookups.
  return {std::make_unique<HeldDirectory>(path, *this, where.path, where.node), 0};
}

Opened<InputFile> MemoryPlatform::OpenInput(const std::string& path) {
  const Resolved where = Resolve(path);
  if (where.error != 0) return {nullptr, where.error};
  if (!where.node) return {nullptr, ENOENT};
  if (where.node->kind == kDirectory) return {nullptr, EISDIR};
  // Any read bit, whether owner, group or others, is enough. input_opens_ counts only successful
  // opens.
  if ((where.node->permissions & 0444) == 0) return {nullptr, EACCES};
  ++input_opens_;
  return {std::make_unique<MemoryInputFile>(where.node), 0};
}

Opened<OutputFile> MemoryPlatform::OpenOutput(const std::string& path, OpenMode mode) {
  const Resolved where = Resolve(path);
  if (where.error != 0) return {nullptr, where.error};
  // An existing file opens without any check on its parent, and any write bit is enough. kAppend
  // keeps the bytes, which later writes extend.
  if (where.node) {
    if (mode == OpenMode::kCreateNew) return {nullptr, EEXIST};
    if (where.node->kind == kDirectory) return {nullptr, EISDIR};
    if ((where.node->permissions & 0222) == 0) return {nullptr, EACCES};
    if (mode == OpenMode::kCreate) {
      where.node->data.clear();
      where.node->modified = where.node->changed = FileTimeNow();
    }
    return {std::make_unique<MemoryOutputFile>(where.node, *this), 0};
  }
  // Only a new file needs a writable parent, and appending to a missing file fails.
  if (mode == OpenMode::kAppend) return {nullptr, ENOENT};
  std::shared_ptr<Node> node = NewNode(kFile);
  if (const int error = Create(where, node); error != 0) return {nullptr, error};
  return {std::make_unique<MemoryOutputFile>(std::move(node), *this), 0};
}

int MemoryPlatform::Rename(const std::string& from, const std::string& to) {
  // Neither name follows its last link, so renaming a link moves the link, not its target.
  const Resolved source = Resolve(from, false);
  if (source.error != 0) return source.error;
  if (!source.node) return ENOENT;
  const Resolved target = Resolve(to, false);
  if (target.error != 0) return target.error;
  // Renaming an entry onto itself succeeds and changes nothing, not even its times.
  if (target.path == source.path) return 0;
  if (target.node && target.node->kind == kDirectory) return EISDIR;
  if (source.node->kind == kDirectory) return EISDIR;  // only files are renamed
  // Only the target's parent must be writable. An existing file at the target is replaced, and the
  // moved node keeps its inode.
  if ((nodes_.at(ParentKey(target.path))->permissions & 0200) == 0) return EACCES;
  std::shared_ptr<Node> node = source.node;
  nodes_.erase(source.path);
  node->changed = FileTimeNow();
  nodes_[target.path] = std::move(node);
  return 0;
}

void MemoryPlatform::Remove(const std::string& path) {
  const Resolved where = Resolve(path, false);
  // Directories are left alone, a link is removed itself, and a missing name is ignored.
  if (where.node && where.node->kind != kDirectory) nodes_.erase(where.path);
}

void MemoryPlatform::RemoveDirectory(const std::string& dir) {
  const Resolved where = Resolve(dir, false);
  if (!where.node || where.node->kind != kDirectory || where.path.empty()) return;
  const std::string inside = where.path + "/";
  const auto next = nodes_.lower_bound(inside);
  // Only an empty directory other than the root is removed; any key under "dir/" keeps it in
  // place.
  if (next != nodes_.end() && next->first.starts_with(inside)) return;
  nodes_.erase(where.path);
}

int MemoryPlatform::CheckWritableDirectory(const std::string& dir) {
  const Resolved where = Resolve(dir);
  if (where.error != 0) return where.error;
  if (!where.node) return ENOENT;
  // A file cannot be entered, which the system's check tells as no access.
  if (where.node->kind != kDirectory || (where.node->permissions & 0200) == 0) return EACCES;
  return 0;
}

Locked MemoryPlatform::LockFile(const std::string& path, const std::string& owner) {
  Resolved where = Resolve(path, false);
  if (where.error != 0) return {nullptr, where.error, ""};
  // The lock file's name is not followed, so a link is refused with ELOOP.
  if (where.node && where.node->kind == kLink) return {nullptr, ELOOP, ""};
  if (where.node && where.node->kind == kDirectory) return {nullptr, EISDIR, ""};
  if (!where.node) {
    std::shared_ptr<Node> node = NewNode(kFile);
    if (const int error = Create(where, node); error != 0) return {nullptr, error, ""};
    where.node = std::move(node);
  }
  Node& node = *where.node;
  // A second lock on the same file fails with EWOULDBLOCK and returns the holder's owner, read as
  // the file's first line. After owner "x" locks, the file holds "x\n", and the second caller gets
  // "x".
  if (std::find(locked_.begin(), locked_.end(), node.inode) != locked_.end()) {
    return {nullptr, EWOULDBLOCK, node.data.substr(0, node.data.find('\n'))};
  }
  locked_.push_back(node.inode);
  node.data = owner + "\n";
  node.modified = node.changed = FileTimeNow();
  // The returned lock takes its inode out of locked_ and removes the lock file when destroyed.
  return {std::make_unique<HeldLock>(*this, where.path, where.node), 0, ""};
}

CopyResult MemoryPlatform::CopyInto(const std::string& file, const std::string& target,
                                    const std::string& temporary) {
  // Opening the source checks that it exists, is not a directory and is readable; it also counts
  // as an input open.
  const Opened<InputFile> source = OpenInput(file);
  if (source.error != 0) return {source.error, file};
  // The temporary name is never created here; it only has to be free.
  const Resolved place = Resolve(temporary, false);
  if (place.error != 0) return {place.error, target};
  if (place.node) return {EEXIST, target};
  const Resolved where = Resolve(target, false);
  if (where.error != 0) return {where.error, target};
  if (where.node && where.node->kind == kDirectory) return {EISDIR, target};
  // The target's parent was checked here, so the Create below cannot be refused.
  if ((nodes_.at(ParentKey(where.path))->permissions & 0200) == 0) return {EACCES, target};
  const Node& original = *Resolve(file).node;
  std::shared_ptr<Node> copy = NewNode(kFile);
  copy->data = original.data;
  // The copy is a new node with its own inode, the source's bytes, mode bits and modification
  // time, and a fresh change time. Any previous target is replaced.
  copy->permissions = original.permissions & 0777;
  copy->modified = original.modified;
  nodes_.erase(where.path);
  Create(where, std::move(copy));
  return {};
}

std::optional<std::string> MemoryPlatform::Environment(const std::string& name) {
  const auto found = environment_.find(name);
  if (found == environment_.end()) return std::nullopt;
  return found->second;
}

std::string MemoryPlatform::DateText(std::int64_t when, bool with_time) {
  const auto seconds = static_cast<std::time_t>(when);
  std::tm utc{};
  // The date is always in UTC, and a time gmtime_r cannot convert throws ConversionError.
  if (::gmtime_r(&seconds, &utc) == nullptr) throw ConversionError(kErrBadDate);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%m/%d/%y", &utc);
  const bool midnight = utc.tm_hour == 0 && utc.tm_min == 0 && utc.tm_sec == 0;
  // The date has the form MM/DD/YY. " HH:MM:SS" is added only when asked for and when the time is
  // not exactly midnight.
  if (with_time && !midnight) {
    length += std::strftime(text + length, sizeof text - length, " %H:%M:%S", &utc);
  }
  return std::string(text, length);
}

}  // namespace morvane
