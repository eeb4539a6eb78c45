/*
 * Writes and reads the manifest format. Writers escape each path onto its own line and fold every
 * byte above the end line into an FNV-1a hash; FormatManifest does this in memory, while
 * ManifestWriter streams 64 KB blocks to a temporary file and renames it over the manifest only
 * when whole. ManifestParser takes bytes in pieces cut anywhere and holds back the latest line,
 * because only the last line is the end line. Finish then compares that line with the end line
 * recomputed from the paths it gave on.
 */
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

// The end line after `count` paths whose lines above it hash to `hash`.
std::string EndLine(std::size_t count, std::uint64_t hash) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kEnd) + std::to_string(count) + " " + hex + "\n";
}

// Written a block at a time.
constexpr std::size_t kBlock = 65536;

// Escaping '%' keeps the encoding reversible, and escaping LF keeps each path on one line: "x%y"
// becomes "x%25y", and a newline becomes "%0A".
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

// Upper-case digits only, as Escape writes them, so "%0a" makes Unescape fail and the manifest
// invalid.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns nullopt for a '%' with fewer than two characters after it or with a non-hex digit.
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
    // When no slash is left, substr with npos - start runs to the end, giving the last name.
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

// Sorting and removing repeats makes the same set of paths always give the same bytes.
std::string FormatManifest(std::vector<std::string_view> paths) {
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::string text(kHeader);
  for (const std::string_view path : paths) text += Escape(path) + "\n";
  // Appended in place: the text is not copied whole once more.
  text += EndLine(paths.size(), Fnv1a(text));
  return text;
}

void ManifestParser::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      // Once bad, the rest is dropped so that partial_ stops growing.
      if (!bad_) partial_.append(bytes);
      return;
    }
    // Without a pending piece the line is used in place, with no copy.
    if (partial_.empty()) {
      Line(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

void ManifestParser::Line(std::string_view line) {
  if (bad_) return;
  if (!header_) {
    header_ = true;
    // The header is compared without its LF, but the hash starts from the header with its LF, as
    // the writer's does. Any other version makes the whole input bad.
    bad_ = line != kHeader.substr(0, kHeader.size() - 1);
    hash_ = Fnv1a(kHeader);
    return;
  }
  // The line before this one is no end line: it is a path.
  if (pending_) {
    std::optional<std::string> path = Unescape(*pending_);
    if (!path || !IsInsidePath(*path)) {
      bad_ = true;
      return;
    }
    hash_ = Fnv1a("\n", Fnv1a(*pending_, hash_));
    ++count_;
    on_path_(*path);
    pending_->assign(line);
  } else {
    pending_.emplace(line);
  }
}

bool ManifestParser::Finish() {
  // Fails when a line is bad, bytes follow the last LF, or no line came after the header; the held
  // line must then equal the end line exactly.
  if (bad_ || !partial_.empty() || !pending_) return false;
  return *pending_ + "\n" == EndLine(count_, hash_);
}

std::optional<std::vector<std::string>> ParseManifest(std::string_view bytes) {
  std::vector<std::string> paths;
  ManifestParser parser([&](const std::string& path) { paths.push_back(path); });
  parser.Feed(bytes);
  if (!parser.Finish()) return std::nullopt;
  return paths;
}

bool ReadManifest(Platform& platform, const std::string& path, ManifestProblem& problem,
                  const std::function<void(const std::string&)>& on_path) {
  problem = ManifestProblem::kNone;
  Opened<InputFile> in = platform.OpenInput(path);
  if (!in.file) {
    // Only a missing file counts as kMissing; every other open error is kUnreadable.
    problem = in.error == ENOENT ? ManifestProblem::kMissing : ManifestProblem::kUnreadable;
    return false;
  }
  ManifestParser parser(on_path);
  std::vector<char> block(kBlock);
  for (;;) {
    // Blocks of any size work, short reads included, since Feed joins lines across calls.
    const ReadResult read = in.file->Read(block.data(), block.size());
    if (read.error != 0) {
      problem = ManifestProblem::kUnreadable;
      return false;
    }
    if (read.count == 0) break;
    parser.Feed(std::string_view(block.data(), read.count));
  }
  if (parser.Finish()) return true;
  problem = ManifestProblem::kInvalid;
  return false;
}

std::optional<std::vector<std::string>> ReadManifest(Platform& platform, const std::string& path,
                                                     ManifestProblem& problem) {
  std::vector<std::string> paths;
  if (!ReadManifest(platform, path, problem,
                    [&](const std::string& file) { paths.push_back(file); })) {
    return std::nullopt;
  }
  return paths;
}

ManifestWriter::ManifestWriter(Platform& platform, std::string path)
    : platform_(platform), path_(std::move(path)) {
  // When the temporary file cannot be made, out_ stays null and error_ keeps the reason; Add then
  // only buffers, and Finish returns that error.
  Opened<OutputFile> out = CreateTemporary(platform_, path_, temporary_);
  out_ = std::move(out.file);
  error_ = out.error;
  buffer_ = kHeader;
  hash_ = Fnv1a(kHeader);
}

// Finish resets out_, so only an unfinished writer closes and removes its temporary file.
ManifestWriter::~ManifestWriter() {
  // Not finished: the old manifest stays.
  if (out_) {
    out_->Close();
    platform_.Remove(temporary_);
  }
}

void ManifestWriter::Add(std::string_view path) {
  const std::size_t start = buffer_.size();
  buffer_ += Escape(path);
  buffer_ += '\n';
  // Only the bytes just appended are hashed, continuing from the previous state.
  hash_ = Fnv1a(std::string_view(buffer_).substr(start), hash_);
  ++count_;
  if (buffer_.size() >= kBlock) Flush();
}

void ManifestWriter::Flush() {
  // The first write error sticks: later blocks are dropped but the buffer is still cleared.
  if (out_ && error_ == 0) error_ = out_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

int ManifestWriter::Finish() {
  if (!out_) return error_;
  buffer_ += EndLine(count_, hash_);
  Flush();
  // The rename happens only when every write and the close succeeded; otherwise the temporary file
  // is removed and the old manifest is untouched.
  const int closed = out_->Close();
  out_.reset();
  if (error_ == 0) error_ = closed;
  if (error_ == 0) error_ = platform_.Rename(temporary_, path_);
  if (error_ != 0) platform_.Remove(temporary_);
  return error_;
}

int WriteManifest(Platform& platform, const std::string& path,
                  std::vector<std::string_view> paths) {
  // ManifestWriter::Add takes paths sorted and each once, so they are sorted and repeats dropped
  // here.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  ManifestWriter writer(platform, path);
  for (const std::string_view file : paths) writer.Add(file);
  return writer.Finish();
}

}  // namespace morvane
