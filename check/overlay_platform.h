#ifndef MORVANE_CHECK_OVERLAY_PLATFORM_H_
#define MORVANE_CHECK_OVERLAY_PLATFORM_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace morvane {

// A Platform that reads through to a real one and keeps every change in
// memory: files written, renamed, copied or removed and directories made are
// seen by later calls as if they had happened, while the real file system is
// never written. A run over it does everything a run does and leaves the
// disk as it was; afterwards the overlay says what the run would change.
// Paths are the engine's, as the engine forms them: two spellings of one
// file (through a link, with "..") are two different files to the overlay.
class OverlayPlatform : public Platform {
 public:
  explicit OverlayPlatform(Platform& real);
  ~OverlayPlatform() override;

  // What the overlay holds for `path`.
  enum class Change {
    kNone,       // the real file system's answer holds
    kWritten,    // a file written or copied by the run
    kDirectory,  // a directory made by the run
    kRemoved,    // removed by the run
  };
  Change ChangeAt(const std::string& path) const;
  // The bytes of the file `path` as the run leaves it, or nullopt when it is
  // no file or cannot be read.
  std::optional<std::string> ReadFile(const std::string& path);
  // The real platform below the overlay.
  Platform& real() { return real_; }

  void SetTextEncoding(TextEncoding encoding) override {
    Platform::SetTextEncoding(encoding);
    real_.SetTextEncoding(encoding);
  }
  std::string ProjectFilePath(const std::string& typed) override;
  std::vector<DirEntry> List(const std::string& dir) override;
  std::optional<FileStatus> Status(const std::string& path) override;
  void MakeDirs(const std::string& path) override;
  Opened<InputFile> OpenInput(const std::string& path) override;
  Opened<OutputFile> OpenOutput(const std::string& path, OpenMode mode) override;
  int Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
  void RemoveDirectory(const std::string& dir) override;
  int CheckWritableDirectory(const std::string& dir) override;
  CopyResult CopyInto(const std::string& file, const std::string& target,
                      const std::string& temporary) override;
  std::optional<std::string> RealPath(const std::string& path) override;
  // A directory whose every call is the overlay's on the entry's path.
  Opened<Directory> OpenDirectory(const std::string& path) override;
  // A lock that holds nothing: a run over the overlay writes nothing that
  // another run could spoil, nor anything that would mark the target busy.
  Locked LockFile(const std::string& path, const std::string& owner) override;
  FileTime Clock() override;
  std::optional<std::string> Environment(const std::string& name) override;
  std::string DateText(std::int64_t when, bool with_time) override;

  struct Entry;

 private:
  class HeldDirectory;

  // The overlay's entry for `path`, or null when the real file system
  // answers.
  const Entry* Find(const std::string& path) const;
  // A time that no earlier change of the overlay had, so that a file
  // written again never looks unchanged to a cache.
  FileTime Stamp();
  // A file entry with fresh times and identity.
  Entry NewFile(std::shared_ptr<std::string> data, std::uint32_t permissions);
  // 0 when a file can be made in the directory `dir`, else the error.
  int CanCreateIn(const std::string& dir);
  // Removes `path`'s entry, hiding the real file when there is one.
  void Hide(const std::string& path);

  Platform& real_;
  std::map<std::string, Entry> entries_;
  FileTime last_stamp_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace morvane

#endif  // MORVANE_CHECK_OVERLAY_PLATFORM_H_
