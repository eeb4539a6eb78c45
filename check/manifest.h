#ifndef MORVANE_CHECK_MANIFEST_H_
#define MORVANE_CHECK_MANIFEST_H_

#include <cstdint>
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
// The paths, or nullopt when `bytes` is no whole manifest of this version or
// holds a path that could lead out of the mirror ("", "/x", "a/../b").
std::optional<std::vector<std::string>> ParseManifest(std::string_view bytes);

// Why a manifest could not be read.
enum class ManifestProblem { kNone, kMissing, kUnreadable, kInvalid };

// Reads the manifest `path`; `problem` says why it gave nothing.
std::optional<std::vector<std::string>> ReadManifest(Platform& platform, const std::string& path,
                                                     ManifestProblem& problem);
// Replaces the manifest `path` at once: written to a temporary file beside it
// and renamed over it. Returns 0 or the system's error number; the old
// manifest is then whole.
int WriteManifest(Platform& platform, const std::string& path,
                  std::vector<std::string_view> paths);

}  // namespace morvane

#endif  // MORVANE_CHECK_MANIFEST_H_
