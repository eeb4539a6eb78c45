#include "io/temporary_file.h"

#include <cerrno>
#include <random>

#include "base/encoding.h"

namespace morvane {
namespace {

// Tries this many names before giving up on EEXIST.
constexpr int kAttempts = 100;

constexpr std::string_view kTemporaryMark = ".morvane-";
constexpr std::size_t kRandomLetters = 6;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string_view BaseNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The number of bytes of the character at `at` of the engine's `name`, and
// in `native_size` its number of bytes on disk.
std::size_t CharacterAt(std::string_view name, std::size_t at, TextEncoding encoding,
                        std::size_t& native_size) {
  if (encoding == TextEncoding::kWindows1252) {
    native_size = Cp1252ToUtf8(name.substr(at, 1)).size();
    return 1;
  }
  // The name is on disk as it is; its continuation bytes stay with it.
  std::size_t end = at + 1;
  while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
  native_size = end - at;
  return native_size;
}

// ".NAME.morvane-" for the file `name`, without its random letters.
std::string TemporaryStem(std::string_view name, TextEncoding encoding) {
  // Keep the name on disk (UTF-8) well below the system's limit of 255
  // bytes, cutting the file's own name between two characters.
  std::size_t keep = 0;
  std::size_t native_size = 0;
  while (keep < name.size()) {
    std::size_t size = 0;
    const std::size_t length = CharacterAt(name, keep, encoding, size);
    if (native_size + size > 200) break;
    native_size += size;
    keep += length;
  }
  std::string stem = ".";
  stem += name.substr(0, keep);
  stem += kTemporaryMark;
  return stem;
}

// The next candidate: the stem and six random letters.
std::string Candidate(const std::string& stem) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string candidate = stem;
  for (std::size_t i = 0; i < kRandomLetters; ++i) {
    candidate += kLetters[random() % (sizeof kLetters - 1)];
  }
  return candidate;
}

}  // namespace

bool IsTemporaryName(std::string_view name) {
  const std::size_t tail = kTemporaryMark.size() + kRandomLetters;
  if (name.size() < 1 + tail || name.front() != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  if (!end.starts_with(kTemporaryMark)) return false;
  const std::string_view letters(kLetters, sizeof kLetters - 1);
  return end.substr(kTemporaryMark.size()).find_first_not_of(letters) == std::string_view::npos;
}

Opened<OutputFile> CreateTemporary(Platform& platform, const std::string& path,
                                   std::string& temporary) {
  const std::string_view name = BaseNameOf(path);
  const std::string stem = std::string(path.substr(0, path.size() - name.size())) +
                           TemporaryStem(name, platform.text_encoding());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate = Candidate(stem);
    Opened<OutputFile> opened = platform.OpenOutput(candidate, OpenMode::kCreateNew);
    if (opened.error != EEXIST) {
      if (opened.file) temporary = std::move(candidate);
      return opened;
    }
  }
  return {nullptr, EEXIST};
}

Opened<OutputFile> CreateTemporary(Directory& dir, const std::string& name, TextEncoding encoding,
                                   std::string& temporary) {
  const std::string stem = TemporaryStem(name, encoding);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string candidate = Candidate(stem);
    Opened<OutputFile> opened = dir.OpenOutput(candidate, OpenMode::kCreateNew);
    if (opened.error != EEXIST) {
      if (opened.file) temporary = std::move(candidate);
      return opened;
    }
  }
  return {nullptr, EEXIST};
}

CopyResult CopyThroughTemporary(Directory& dir, const std::string& file, TextEncoding encoding) {
  const std::string name(BaseNameOf(file));
  const std::string stem = TemporaryStem(name, encoding);
  CopyResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    result = dir.CopyInto(file, name, Candidate(stem));
    // The file copied cannot give EEXIST: only the temporary name can.
    if (result.error != EEXIST) return result;
  }
  return result;
}

}  // namespace morvane
