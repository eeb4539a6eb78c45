/*
 * Reads and writes the program's text files through a Platform, throwing IoError with the user's
 * text when the system fails. Readings pass through a read cache that holds the whole text of
 * small, settled files met before, served while their status is unchanged; each way of writing
 * first drops its path from that cache. Fresh files and copies go through hidden temporaries
 * beside the target. OpenWriteBelow walks down one directory at a time and keeps the last one open
 * for the next call.
 */
#include "io/text_files.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "base/block.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "io/page_writer.h"
#include "io/temporary_file.h"
#include "platform/system_errors.h"

namespace morvane {

// For ENOENT on "missing/file.txt" with no directory "missing", the flag is true, which the tests
// see as kErrBadFileName instead of kErrFileNotFound.
std::string ErrorText(Platform& platform, int error, const std::string& path) {
  return IoErrorText(error, error == ENOENT && !platform.IsDirectory(DirectoryOf(path)));
}

std::unique_ptr<LineReader> TextFiles::OpenRead(const std::string& path) {
  bool seen = false;
  // seen tells whether the path was met before. Only then is its text kept, so a file read once
  // costs no memory.
  ReadCache::Entry& entry = read_cache_.Touch(path, seen);
  if (entry.text) {
    const std::optional<FileStatus> status = platform_.Status(path);
    // Kept text serves only while the file's status equals the one stored with it, and the reading
    // is still told to events.
    if (status && entry.status == status) {
      if (events_) events_->FileRead(path, *status);
      return std::make_unique<LineReader>(entry.text, status->modified);
    }
    entry.text.reset();
  }
  Opened<InputFile> opened = platform_.OpenInput(path);
  if (opened.error != 0) throw IoError(ErrorText(platform_, opened.error, path));
  const FileStatus& status = opened.file->status();
  if (events_) events_->FileRead(path, status);
  // Only files of at most one block that ReadCache::Settled accepts against the platform's clock
  // are kept.
  if (seen && status.size <= kBlockSize && ReadCache::Settled(status, platform_.Clock())) {
    // Opened again: keep its text, when it reads whole.
    auto text = std::make_shared<std::string>(static_cast<std::size_t>(status.size), '\0');
    std::size_t done = 0;
    while (done < text->size()) {
      const ReadResult read = opened.file->ReadAt(text->data() + done, text->size() - done, done);
      // An error or a zero count ends the loop short; then nothing is kept and the reader below
      // streams from the open file.
      if (read.error != 0 || read.count == 0) break;
      done += read.count;
    }
    if (done == text->size()) {
      entry.status = status;
      entry.text = text;
      return std::make_unique<LineReader>(std::move(text), status.modified);
    }
  }
  return std::make_unique<LineReader>(std::move(opened.file));
}

std::unique_ptr<LineWriter> TextFiles::OpenWrite(const std::string& path, WriteMode mode) {
  if (mode == WriteMode::kPage) {
    Opened<Directory> dir = platform_.OpenDirectory(DirectoryOf(path));
    if (dir.error != 0) throw IoError(ErrorText(platform_, dir.error, path));
    const std::size_t slash = path.rfind('/');
    return OpenPage(std::move(dir.file), slash == std::string::npos ? path : path.substr(slash + 1));
  }
  read_cache_.Forget(path);
  if (mode == WriteMode::kFresh) {
    // Made under a name of its own, then renamed at once: the rename
    // replaces whatever had the name, a link included, and the file is
    // then written through the descriptor it was made with.
    std::string temporary;
    Opened<OutputFile> created = CreateTemporary(platform_, path, temporary);
    // For "missing/m.inc" the temporary cannot be made (ENOENT with its directory absent), so the
    // user reads a bad file name.
    if (created.error != 0) throw IoError(ErrorText(platform_, created.error, path));
    if (const int error = platform_.Rename(temporary, path); error != 0) {
      // The temporary's descriptor is closed before it is removed, and the rename's own error is
      // reported against the target path.
      created.file.reset();
      platform_.Remove(temporary);
      throw IoError(ErrorText(platform_, error, path));
    }
    return std::make_unique<FileLineWriter>(std::move(created.file));
  }
  Opened<OutputFile> opened = platform_.OpenOutput(
      path, mode == WriteMode::kCreate ? OpenMode::kCreate : OpenMode::kAppend);
  if (opened.error != 0) throw IoError(ErrorText(platform_, opened.error, path));
  return std::make_unique<FileLineWriter>(std::move(opened.file));
}

std::unique_ptr<LineWriter> TextFiles::OpenWriteBelow(const std::string& root,
                                                      const std::string& relative,
                                                      WriteMode mode) {
  const std::string path = root + "/" + relative;
  read_cache_.Forget(path);
  // The names from `root` down; ".." takes the name before it away, which
  // is the directory it leads to, since none of them is a link.
  std::vector<std::string> names;
  // A ".." with nothing before it is dropped, so the walk never rises above root.
  for (const std::string_view name : PathNames(relative)) {
    if (name != "..") {
      names.emplace_back(name);
    } else if (!names.empty()) {
      names.pop_back();
    }
  }
  // A name that ends with "/", or none, is a directory.
  const bool names_directory = names.empty() || relative.ends_with('/') ||
                               relative.ends_with("/.") || relative.ends_with("/..");
  if (names_directory) throw IoError(ErrorText(platform_, EISDIR, path));
  const std::string file = names.back();
  names.pop_back();

  // The key is built from the names left after ".." was applied, so spellings that lead to the
  // same directory reuse the one kept open.
  std::string key = root;
  for (const std::string& name : names) key += "/" + name;
  if (!below_ || below_key_ != key) {
    // Dropped before the walk, so a walk that throws leaves nothing kept and the next call starts
    // again from root.
    below_.reset();
    Opened<Directory> dir = platform_.OpenDirectory(root);
    if (dir.error != 0) throw IoError(ErrorText(platform_, dir.error, path));
    std::shared_ptr<Directory> current = std::move(dir.file);
    for (const std::string& name : names) {
      Opened<Directory> sub = current->OpenDirectory(name, false);
      // ELOOP while stepping down is taken as a link and reported at the link's own path.
      if (sub.error == ELOOP) {
        IoError error(kErrLinkRefused);
        error.SetLocationIfEmpty(current->PathOf(name));
        throw error;
      }
      if (sub.error != 0) throw IoError(ErrorText(platform_, sub.error, path));
      current = std::move(sub.file);
    }
    below_ = std::move(current);
    below_key_ = std::move(key);
  }
  Opened<OutputFile> opened =
      below_->OpenOutput(file, mode == WriteMode::kCreate ? OpenMode::kCreate : OpenMode::kAppend);
  if (opened.error == ELOOP) {
    IoError error(kErrLinkRefused);
    error.SetLocationIfEmpty(below_->PathOf(file));
    throw error;
  }
  if (opened.error != 0) throw IoError(ErrorText(platform_, opened.error, path));
  return std::make_unique<FileLineWriter>(std::move(opened.file));
}

std::unique_ptr<LineWriter> TextFiles::OpenPage(std::shared_ptr<Directory> dir,
                                                const std::string& name) {
  read_cache_.Forget(dir->PathOf(name));
  return PageWriter::Open(platform_, std::move(dir), name, events_);
}

std::optional<std::string> TextFiles::CopyInto(const std::string& file, Directory& dir) {
  const CopyResult result = CopyThroughTemporary(dir, file, platform_.text_encoding());
  if (result.ok()) {
    if (events_) events_->FileCopied(file, dir.path());
    return std::nullopt;
  }
  return ErrorText(platform_, result.error, result.path);
}

std::optional<std::string> TextFiles::CopyInto(const std::string& file, const std::string& dir) {
  Opened<Directory> opened = platform_.OpenDirectory(dir);
  if (opened.error != 0) {
    const std::size_t slash = file.rfind('/');
    // The error is placed at dir "/" plus the file's base name, so a missing dir reads as a bad
    // file name. With no slash in file, npos + 1 wraps to 0 and the whole name is used.
    return ErrorText(platform_, opened.error, dir + "/" + file.substr(slash + 1));
  }
  return CopyInto(file, *opened.file);
}

}  // namespace morvane
