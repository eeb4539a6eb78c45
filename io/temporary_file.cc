#include "io/temporary_file.h"

#include <cerrno>
#include <random>

#include "base/encoding.h"

namespace morvane {
namespace {

// Tries this many names before giving up on EEXIST.
constexpr int kAttempts = 100;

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

// ".NAME.morvane-" beside `path`, without its random letters.
std::string TemporaryStem(std::string_view path, TextEncoding encoding) {
  // Keep the name on disk (UTF-8) well below the system's limit of 255
  // bytes, cutting the file's own name between two characters.
  const std::string_view name = BaseNameOf(path);
  std::size_t keep = 0;
  std::size_t native_size = 0;
  while (keep < name.size()) {
    std::size_t size = 0;
    const std::size_t length = CharacterAt(name, keep, encoding, size);
    if (native_size + size > 200) break;
    native_size += size;
    keep += length;
  }
  std::string stem(path.substr(0, path.size() - name.size()));
  stem += '.';
  stem += name.substr(0, keep);
  stem += ".morvane-";
  return stem;
}

// The next candidate: the stem and six random letters.
std::string Candidate(const std::string& stem) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string candidate = stem;
  for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
  return candidate;
}

}  // namespace

Opened<OutputFile> CreateTemporary(Platform& platform, const std::string& path,
                                   std::string& temporary) {
  const std::string stem = TemporaryStem(path, platform.text_encoding());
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

CopyResult CopyThroughTemporary(Platform& platform, const std::string& file,
                                const std::string& dir) {
  const std::string target = dir + "/" + std::string(BaseNameOf(file));
  const std::string stem = TemporaryStem(target, platform.text_encoding());
  CopyResult result;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    result = platform.CopyInto(file, target, Candidate(stem));
    // The file copied cannot give EEXIST: only the temporary name can.
    if (result.error != EEXIST) return result;
  }
  return result;
}

}  // namespace morvane
