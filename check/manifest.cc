#include "check/manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "io/temporary_file.h"

namespace morvane {
namespace {

constexpr std::string_view kHeader = "morvane-manifest 1\n";
constexpr std::string_view kEnd = "end ";

std::string EndLine(std::size_t count, std::string_view above) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(above)));
  return std::string(kEnd) + std::to_string(count) + " " + hash + "\n";
}

std::string Escape(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// A path relative to the mirror that stays inside it.
bool IsInsidePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(start, slash - start);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::string ManifestName(std::string_view root_name) {
  return root_name.empty() ? ".morvane-manifest"
                           : ".morvane-manifest-" + std::string(root_name);
}

std::string FormatManifest(std::vector<std::string_view> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::string text(kHeader);
  for (const std::string_view path : paths) text += Escape(path) + "\n";
  // Appended in place: the text is not copied whole once more.
  text += EndLine(paths.size(), text);
  return text;
}

std::optional<std::vector<std::string>> ParseManifest(std::string_view bytes) {
  if (!bytes.starts_with(kHeader) || !bytes.ends_with("\n")) return std::nullopt;
  const std::size_t last = bytes.rfind('\n', bytes.size() - 2);
  if (last == std::string_view::npos || last + 1 < kHeader.size()) return std::nullopt;
  const std::string_view above = bytes.substr(0, last + 1);
  std::vector<std::string> paths;
  std::size_t start = kHeader.size();
  while (start < above.size()) {
    const std::size_t end = above.find('\n', start);
    std::optional<std::string> path = Unescape(above.substr(start, end - start));
    if (!path || !IsInsidePath(*path)) return std::nullopt;
    paths.push_back(std::move(*path));
    start = end + 1;
  }
  if (bytes.substr(last + 1) != EndLine(paths.size(), above)) return std::nullopt;
  return paths;
}

std::optional<std::vector<std::string>> ReadManifest(Platform& platform, const std::string& path,
                                                     ManifestProblem& problem) {
  problem = ManifestProblem::kNone;
  Opened<InputFile> in = platform.OpenInput(path);
  if (!in.file) {
    problem = in.error == ENOENT ? ManifestProblem::kMissing : ManifestProblem::kUnreadable;
    return std::nullopt;
  }
  std::string bytes;
  char block[65536];
  for (;;) {
    const ReadResult read = in.file->Read(block, sizeof block);
    if (read.error != 0) {
      problem = ManifestProblem::kUnreadable;
      return std::nullopt;
    }
    if (read.count == 0) break;
    bytes.append(block, read.count);
  }
  std::optional<std::vector<std::string>> paths = ParseManifest(bytes);
  if (!paths) problem = ManifestProblem::kInvalid;
  return paths;
}

int WriteManifest(Platform& platform, const std::string& path,
                  std::vector<std::string_view> paths) {
  const std::string text = FormatManifest(std::move(paths));
  std::string temporary;
  Opened<OutputFile> out = CreateTemporary(platform, path, temporary);
  if (!out.file) return out.error;
  int error = out.file->Write(text.data(), text.size());
  const int closed = out.file->Close();
  if (error == 0) error = closed;
  if (error == 0) error = platform.Rename(temporary, path);
  if (error != 0) platform.Remove(temporary);
  return error;
}

}  // namespace morvane
