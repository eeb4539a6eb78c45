#ifndef MORVANE_CHECK_MANIFEST_H_
#define MORVANE_CHECK_MANIFEST_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/platform.h"

namespace morvane {

// The list of the files that runs made in the mirror of a source root (pages
// and copies), by their paths relative to the mirror directory, kept in the
// target root so that --prune knows which files are the program's own.
//
// Format, one line per item, each ending with LF:
//   morvane-manifest 1
//   PATH                 one per file, sorted, bytes below 0x20, 0x7F and
//                        "%" written as "%XX"
//   end COUNT FNV        the number of paths and the FNV-1a 64-bit hash, in
//                        16 lower-case hex digits, of every byte above it
// A file without its end line, or whose count or hash differs, is not a
// manifest: a write cut short is never taken for a shorter list.

// The manifest's file name in the target root for the source root's own name
// `root_name` (empty when the source root is the file system's root).
std::string ManifestName(std::string_view root_name);

std::string FormatManifest(std::vector<std::string_view> paths);

// Reads a manifest's bytes as they come, a block at a time, and gives each
// path on once the line after it is read (the last line is the end line):
// before the manifest is known to be whole. What it gave counts only when
// Finish says the manifest is whole.
class ManifestParser {
 public:
  explicit ManifestParser(std::function<void(const std::string&)> on_path)
      : on_path_(std::move(on_path)) {}
  void Feed(std::string_view bytes);
  // True when the bytes fed are a whole manifest of this version, none of
  // whose paths could lead out of the mirror ("", "/x", "a/../b").
  bool Finish();

 private:
  void Line(std::string_view line);  // a line without its LF

  std::function<void(const std::string&)> on_path_;
  bool bad_ = false;
  bool header_ = false;     // the header line has been read
  std::string partial_;     // the start of a line whose LF has not come yet
  std::optional<std::string> pending_;  // the last line: a path, or the end line
  std::size_t count_ = 0;
  std::uint64_t hash_ = kFnv1aStart;  // of the lines given on
};

// The paths, or nullopt when `bytes` is no whole manifest (as ManifestParser).
std::optional<std::vector<std::string>> ParseManifest(std::string_view bytes);

// Why a manifest could not be read.
enum class ManifestProblem { kNone, kMissing, kUnreadable, kInvalid };

// Reads the manifest `path` a block at a time, calling `on_path` with each
// of its paths in order, before the manifest is known to be whole. Returns
// true when it is; else `problem` says why, and what `on_path` was given
// must be forgotten.
bool ReadManifest(Platform& platform, const std::string& path, ManifestProblem& problem,
                  const std::function<void(const std::string&)>& on_path);
// The manifest's paths at once; `problem` says why it gave nothing.
std::optional<std::vector<std::string>> ReadManifest(Platform& platform, const std::string& path,
                                                     ManifestProblem& problem);

// Writes a manifest a block at a time, to a temporary file beside it that
// replaces it at once when whole: until Finish, the old manifest stays.
class ManifestWriter {
 public:
  ManifestWriter(Platform& platform, std::string path);
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter&) = delete;
  ManifestWriter& operator=(const ManifestWriter&) = delete;

  // Adds `path`; paths come sorted, each once.
  void Add(std::string_view path);
  // Ends the manifest and puts it in place. Returns 0 or the system's error
  // number; the old manifest is then whole.
  int Finish();

 private:
  void Flush();

  Platform& platform_;
  std::string path_;
  std::string temporary_;
  std::unique_ptr<OutputFile> out_;
  int error_ = 0;
  std::string buffer_;
  std::size_t count_ = 0;
  std::uint64_t hash_ = kFnv1aStart;
};

// Replaces the manifest `path` at once with one of `paths` (in any order,
// repeated or not). Returns 0 or the system's error number; the old
// manifest is then whole.
int WriteManifest(Platform& platform, const std::string& path,
                  std::vector<std::string_view> paths);

}  // namespace morvane

#endif  // MORVANE_CHECK_MANIFEST_H_
