#include "template/template_processor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/encoding_check.h"
#include "core/source_links.h"
#include "project/project_reader.h"
#include "template/markup.h"
#include "template/site_map.h"

namespace morvane {

namespace {

constexpr std::string_view kIncludeDirective = "$$INC:";
constexpr std::string_view kPlaceholderQuote = "$$";

// The three characters that follow "$£" and a language code.
using MarkerTail = char[4];
constexpr MarkerTail kIfPresent = " D ";
constexpr MarkerTail kIfAbsent = " - ";
constexpr MarkerTail kOnlyHere = "   ";
constexpr MarkerTail kOnlyHereIfAbsent = " 0 ";
constexpr std::size_t kTailLength = 3;

// True when the bytes at `at` are those of `bytes`. Markers, codes and names
// are a few bytes: compared in place, not through a call.
inline bool SameAt(const char* at, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (at[i] != bytes[i]) return false;
  }
  return true;
}

// True when `text` begins with `start`.
inline bool StartsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && SameAt(text.data(), start);
}

// A few bytes of markup, compared with a text eight bytes at a time where
// the text holds eight bytes at the place, as most lines do.
class Pattern {
 public:
  Pattern() = default;
  explicit Pattern(std::string_view bytes) : bytes_(bytes) {
    if (bytes.size() > 8) return;
    char value[8] = {};
    char mask[8] = {};
    std::memcpy(value, bytes.data(), bytes.size());
    std::memset(mask, 0xFF, bytes.size());
    std::memcpy(&value_, value, 8);
    std::memcpy(&mask_, mask, 8);
  }

  std::size_t size() const { return bytes_.size(); }

  // True when the `room` bytes at `at` begin with the pattern.
  bool At(const char* at, std::size_t room) const {
    if (room >= 8 && bytes_.size() <= 8) {
      std::uint64_t bytes;
      std::memcpy(&bytes, at, 8);
      return (bytes & mask_) == value_;
    }
    return room >= bytes_.size() && SameAt(at, bytes_);
  }
  bool StartOf(std::string_view text) const { return At(text.data(), text.size()); }

 private:
  std::string_view bytes_;
  std::uint64_t value_ = 0;
  std::uint64_t mask_ = 0;
};

// The markup of one encoding as patterns.
struct MarkupPatterns {
  explicit MarkupPatterns(const Markup& markup)
      : start(markup.marker_start),
        heading(markup.heading_directive),
        map_level(markup.map_level_directive),
        language(markup.language_directive),
        project(markup.project_line),
        code(markup.code_marker),
        suffix(markup.suffix_marker),
        include(kIncludeDirective) {}

  Pattern start, heading, map_level, language, project, code, suffix, include;
};

const MarkupPatterns& PatternsOf(TextEncoding encoding) {
  static const MarkupPatterns windows_1252(kWindows1252Markup);
  static const MarkupPatterns utf8(kUtf8Markup);
  return encoding == TextEncoding::kUtf8 ? utf8 : windows_1252;
}

// True when `line` begins with `prefix`, "$£" and a language's code, and
// then `tail`.
inline bool HasMarker(std::string_view line, const Pattern& prefix, const MarkerTail& tail) {
  const std::size_t n = prefix.size();
  return line.size() >= n + kTailLength && line[n] == tail[0] && line[n + 1] == tail[1] &&
         line[n + 2] == tail[2] && prefix.At(line.data(), line.size());
}

// The text after a language's marker, whose prefix is `prefix`: from the
// column right after it (Length(code) + 6 in Windows-1252, one more in UTF-8).
std::string_view AfterMarker(std::string_view line, const Pattern& prefix) {
  return line.substr(prefix.size() + kTailLength);
}

// The column right after a directive or marker: where its argument begins.
std::int64_t ColumnAfter(std::string_view marker) {
  return static_cast<std::int64_t>(marker.size()) + 1;
}

constexpr char kPound = kPoundByte;

// Where the byte 0xA3 first stands in `marker`.
std::size_t PoundIn(std::string_view marker) { return marker.find(kPound); }

// Finds markup in a line from left to right, each search at or after the
// place where the one before it began. Two kinds: MarkScan, for the line as
// read, and ByteScan, for a line put together from pieces.
//
// Every piece of markup holds a '$', and every marker with a "£" holds the
// byte 0xA3: MarkScan looks at where these bytes stand in the line, its
// marks, which the reader found in the scan that found the line's end.
class MarkScan {
 public:
  MarkScan(std::string_view text, std::span<const std::uint32_t> marks)
      : text_(text), marks_(marks) {}

  // The first "$$" from `from` on, or npos.
  std::size_t FindQuote(std::size_t from) {
    Skip(from);
    for (std::size_t i = next_; i < marks_.size(); ++i) {
      const std::size_t at = marks_[i];
      if (at + 1 >= text_.size()) break;
      if (text_[at] == '$' && text_[at + 1] == '$') return at;
    }
    return std::string_view::npos;
  }

  // The first `marker`, whose first 0xA3 stands at `key`, from `from` on,
  // or npos.
  std::size_t FindMarker(const Pattern& marker, std::size_t key, std::size_t from) {
    Skip(from + key);
    for (std::size_t i = next_; i < marks_.size(); ++i) {
      const std::size_t place = marks_[i];
      if (text_[place] != kPound) continue;
      const std::size_t at = place - key;
      // The later marks lie further right still.
      if (at + marker.size() > text_.size()) break;
      if (marker.At(text_.data() + at, text_.size() - at)) return at;
    }
    return std::string_view::npos;
  }

  // Whether the text holds a 0xA3.
  bool HasPound() const {
    for (const std::uint32_t mark : marks_) {
      if (text_[mark] == kPound) return true;
    }
    return false;
  }

 private:
  void Skip(std::size_t from) {
    while (next_ < marks_.size() && marks_[next_] < from) ++next_;
  }

  std::string_view text_;
  std::span<const std::uint32_t> marks_;
  std::size_t next_ = 0;
};

// The same searches through the library's byte scan.
class ByteScan {
 public:
  explicit ByteScan(std::string_view text) : text_(text) {}

  // The same as text.find("$$", from), looking for '$' first.
  std::size_t FindQuote(std::size_t from) const {
    while (from + 1 < text_.size()) {
      const void* hit = std::memchr(text_.data() + from, '$', text_.size() - 1 - from);
      if (hit == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
      if (text_[at + 1] == '$') return at;
      from = at + 1;
    }
    return std::string_view::npos;
  }

  // Looks for the rare byte 0xA3 first.
  std::size_t FindMarker(const Pattern& marker, std::size_t key, std::size_t from) const {
    while (from + marker.size() <= text_.size()) {
      const void* hit = std::memchr(text_.data() + from + key, kPound,
                                    text_.size() - marker.size() + 1 - from);
      if (hit == nullptr) break;
      const std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) - key;
      if (marker.At(text_.data() + at, text_.size() - at)) return at;
      from = at + 1;
    }
    return std::string_view::npos;
  }

 private:
  std::string_view text_;
};

// Copies `size` bytes. Most pieces of a line are a few dozen bytes, which
// a library call costs more to copy than its bytes: those are copied in
// two overlapping moves of a fixed size.
inline void CopyBytes(char* to, const char* from, std::size_t size) {
  const auto move = [&]<std::size_t n>(std::integral_constant<std::size_t, n>) {
    char head[n];
    char tail[n];
    std::memcpy(head, from, n);
    std::memcpy(tail, from + size - n, n);
    std::memcpy(to, head, n);
    std::memcpy(to + size - n, tail, n);
  };
  if (size >= 16) {
    if (size <= 32) {
      move(std::integral_constant<std::size_t, 16>{});
    } else {
      std::memcpy(to, from, size);
    }
  } else if (size >= 8) {
    move(std::integral_constant<std::size_t, 8>{});
  } else if (size >= 4) {
    move(std::integral_constant<std::size_t, 4>{});
  } else {
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
  }
}

// A line made of pieces. Its storage is kept from line to line, and adding
// a piece is one copy, with none of a string's checks through the library.
class LineBuffer {
 public:
  void Clear() { size_ = 0; }
  // Gives back storage grown past what lines usually need.
  void Trim() {
    if (capacity_ <= kKept) return;
    bytes_.reset();
    size_ = capacity_ = 0;
  }
  void Add(const char* data, std::size_t size) {
    if (size_ + size > capacity_) Grow(size_ + size);
    CopyBytes(bytes_.get() + size_, data, size);
    size_ += size;
  }
  void Add(std::string_view text) { Add(text.data(), text.size()); }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  void Grow(std::size_t needed) {
    const std::size_t capacity = std::max({needed, 2 * capacity_, std::size_t{256}});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ != 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  static constexpr std::size_t kKept = 64 * 1024;

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The lines that one file being read makes besides the line read.
struct LineBuffers {
  void Trim() {
    for (LineBuffer& line : languages) line.Trim();
    scratch.Trim();
    replaced.Trim();
    if (marks.capacity() > 4096) std::vector<std::uint32_t>().swap(marks);
    if (places.capacity() > 4096) std::vector<std::size_t>().swap(places);
  }

  std::vector<LineBuffer> languages;  // each language's line, when they differ
  LineBuffer scratch;                 // the previous form of a language's line
  LineBuffer replaced;                // the common line with its placeholders replaced
  std::vector<std::uint32_t> marks;   // the common line's, when it lost its start
  std::vector<std::size_t> places;    // where a marker stands in the line, each time
};

// Where `marker` stands in a text, left to right as ReplaceAll replaces
// it, each found after the one before it: `at` is the first, `key` where
// 0xA3 stands in the marker, and `scan` scans the text.
template <typename Scan>
void FindAll(Scan& scan, const Pattern& marker, std::size_t key, std::size_t at,
             std::vector<std::size_t>& places) {
  places.clear();
  for (; at != std::string_view::npos; at = scan.FindMarker(marker, key, at + marker.size())) {
    places.push_back(at);
  }
}

// `out` := `text` with the marker of `size` bytes at each of `places`
// replaced by `replacement`. An inserted text is not scanned again.
void ReplaceAt(std::string_view text, const std::vector<std::size_t>& places, std::size_t size,
               std::string_view replacement, LineBuffer& out) {
  out.Clear();
  std::size_t from = 0;
  for (const std::size_t at : places) {
    out.Add(text.data() + from, at - from);
    out.Add(replacement);
    from = at + size;
  }
  out.Add(text.data() + from, text.size() - from);
}

// `out` := `text` with every `marker` replaced by `replacement`, left to
// right; an inserted text is not scanned again. `at` is where the first
// marker stands, `key` where 0xA3 stands in it; `scan` scans `text`.
template <typename Scan>
void ReplaceAll(std::string_view text, Scan& scan, const Pattern& marker, std::size_t key,
                std::string_view replacement, std::size_t at, LineBuffer& out) {
  out.Clear();
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = scan.FindMarker(marker, key, from)) {
    out.Add(text.data() + from, at - from);
    out.Add(replacement);
    from = at + marker.size();
  }
  out.Add(text.data() + from, text.size() - from);
}

// The variables as placeholders look for them: the table itself and, for
// each byte, the chain of the names that begin with it in table order, so
// that only those are compared at a "$$". Made again whenever a project line
// may have changed the table.
class VariableIndex {
 public:
  void Reset(const std::vector<Variable>& variables) {
    variables_ = &variables;
    valid_ = false;
  }

  void Invalidate() { valid_ = false; }

  // Whether the value of the variable at `i` holds a 0xA3, found once per
  // making of the index.
  bool ValueHasPound(std::size_t i) {
    if (!valid_) Make();
    std::int8_t& known = value_has_pound_[i];
    if (known < 0) known = (*variables_)[i].value.find(kPound) != std::string::npos ? 1 : 0;
    return known == 1;
  }

  // Index of the first variable from `from` on, in table order, whose name
  // stands at `here` in `text` followed by "$$", or npos.
  std::size_t Match(std::string_view text, std::size_t here, std::size_t from) {
    if (!valid_) Make();
    if (has_empty_name_) {
      // An empty name has no first letter: every name is tried in turn.
      for (std::size_t i = from; i < variables_->size(); ++i) {
        const std::string_view name = (*variables_)[i].name;
        if (!name.empty() && here < text.size() && text[here] != name[0]) continue;
        if (NameAt(text, here, name)) return i;
      }
      return std::string_view::npos;
    }
    // A name of one letter or more needs that letter, and "$$" after it.
    if (here >= text.size()) return std::string_view::npos;
    // Links hold the index plus one; 0 ends a chain.
    std::uint32_t link = first_[static_cast<unsigned char>(text[here])];
    while (link != 0 && link <= from) link = next_[link - 1];
    for (; link != 0; link = next_[link - 1]) {
      if (NameAt(text, here, (*variables_)[link - 1].name)) return link - 1;
    }
    return std::string_view::npos;
  }

 private:
  static bool NameAt(std::string_view text, std::size_t here, std::string_view name) {
    const std::size_t end_at = here + name.size();
    // Names run longer than markers: compared by the library.
    return text.size() >= end_at + kPlaceholderQuote.size() && text[end_at] == '$' &&
           text[end_at + 1] == '$' &&
           std::memcmp(text.data() + here, name.data(), name.size()) == 0;
  }

  void Make() {
    first_.fill(0);
    next_.assign(variables_->size(), 0);
    value_has_pound_.assign(variables_->size(), -1);
    has_empty_name_ = false;
    for (std::size_t i = variables_->size(); i-- > 0;) {
      const std::string& name = (*variables_)[i].name;
      if (name.empty()) {
        has_empty_name_ = true;
        continue;
      }
      std::uint32_t& first = first_[static_cast<unsigned char>(name[0])];
      next_[i] = first;
      first = static_cast<std::uint32_t>(i + 1);
    }
    valid_ = true;
  }

  const std::vector<Variable>* variables_ = nullptr;
  std::array<std::uint32_t, 256> first_{};  // per byte, the first name beginning with it
  std::vector<std::uint32_t> next_;         // per name, the next one with the same first byte
  std::vector<std::int8_t> value_has_pound_;  // per variable: 1, 0, or -1 not known yet
  bool has_empty_name_ = false;
  bool valid_ = false;
};

// What a template and its includes share while they are read: the index of
// the variables, each language's code in lower case and its marker's "$£"
// and code, and the buffers, one set per level of nesting.
class BufferPool {
 public:
  // Made ready for a template of `engine`, keeping the storage of the
  // template before.
  void Reset(const Engine& engine) {
    variables_.Reset(engine.state.variables);
    const std::vector<Language>& languages = engine.state.languages;
    const std::string_view start = MarkupOf(engine.encoding).marker_start;
    lower_codes_.resize(languages.size());
    prefixes_.resize(languages.size());
    for (std::size_t i = 0; i < languages.size(); ++i) {
      lower_codes_[i] = LowerAscii(languages[i].code);
      prefixes_[i].assign(start);
      prefixes_[i] += languages[i].code;
    }
    prefix_patterns_.clear();
    for (const std::string& prefix : prefixes_) prefix_patterns_.emplace_back(prefix);
    // A line far longer than most would hold its memory for the whole run.
    for (const std::unique_ptr<LineBuffers>& level : levels_) level->Trim();
  }

  VariableIndex& variables() { return variables_; }
  const std::vector<std::string>& lower_codes() const { return lower_codes_; }
  const std::vector<Pattern>& prefixes() const { return prefix_patterns_; }

  LineBuffers& At(int depth, std::size_t languages) {
    while (levels_.size() <= static_cast<std::size_t>(depth)) {
      levels_.push_back(std::make_unique<LineBuffers>());
    }
    LineBuffers& buffers = *levels_[static_cast<std::size_t>(depth)];
    if (buffers.languages.size() < languages) buffers.languages.resize(languages);
    return buffers;
  }

 private:
  VariableIndex variables_;
  std::vector<std::string> lower_codes_;
  std::vector<std::string> prefixes_;
  std::vector<Pattern> prefix_patterns_;  // of prefixes_
  std::vector<std::unique_ptr<LineBuffers>> levels_;
};

// `line` := `source` with its placeholders "$$Name$$" replaced by the
// variables' values; `at` is where the first "$$" stands. At each "$$" the
// variables are tried once in table order; after a match the next variable
// is tried at the next "$$" of what is left. A value is never scanned again,
// and an unmatched "$$" is kept, the scan resuming right behind it.
// Returns whether a value put in holds a 0xA3. `scan` scans `source`.
template <typename Scan>
bool ReplacePlaceholders(VariableIndex& index, const std::vector<Variable>& variables,
                         std::string_view source, Scan& scan, std::size_t at, LineBuffer& line) {
  line.Clear();
  const std::size_t quote = kPlaceholderQuote.size();
  bool pound = false;
  std::size_t done = 0;  // the bytes of `source` before this are in `line` or replaced
  while (at != std::string_view::npos) {
    bool found = false;
    const std::size_t name_at = at + quote;
    for (std::size_t i = index.Match(source, name_at, 0); i != std::string_view::npos;
         i = index.Match(source, at + quote, i + 1)) {
      const Variable& variable = variables[i];
      line.Add(source.data() + done, at - done);
      line.Add(variable.value);
      if (index.ValueHasPound(i)) pound = true;
      done = at + quote + variable.name.size() + quote;
      found = true;
      at = scan.FindQuote(done);
      // Without a "$$" in what is left no further variable can match.
      if (at == std::string_view::npos) break;
    }
    // An unmatched "$$" stays as text.
    if (!found) at = scan.FindQuote(name_at);
  }
  line.Add(source.data() + done, source.size() - done);
  return pound;
}

// Whether the include file `path` lies in the source tree `root` by its
// name alone (both in lexical form). The answer depends on nothing but the
// two names, and a site has few include files, each included by every
// template: answers are kept, per thread, as long as the root stays the same.
bool NamedInsideSourceTree(const std::string& path, const std::string& root) {
  struct Known {
    std::string root;
    std::vector<std::pair<std::string, bool>> paths;
  };
  constexpr std::size_t kMaxKnown = 64;
  thread_local Known known;
  if (known.root != root) {
    known.root = root;
    known.paths.clear();
  }
  for (const auto& [name, inside] : known.paths) {
    if (name == path) return inside;
  }
  const bool inside = IsSameOrInside(LexicalForm(path), LexicalForm(root));
  if (known.paths.size() < kMaxKnown) known.paths.emplace_back(path, inside);
  return inside;
}

// The state of one call: a nested call for an include has its own, one
// level deeper.
class TemplateReader {
 public:
  TemplateReader(Engine& engine, const std::string& file_name, Pass pass, int depth,
                 BufferPool& pool, std::unique_ptr<LineReader> reader = nullptr)
      : engine_(engine),
        file_name_(file_name),
        pass_(pass),
        depth_(depth),
        markup_(MarkupOf(engine.encoding)),
        reader_(std::move(reader)),
        lower_codes_(pool.lower_codes()),
        prefixes_(pool.prefixes()),
        pool_(pool),
        buffers_(pool.At(depth, engine.state.languages.size())),
        placeholders_(pool.variables()) {}

  void Run() {
    std::optional<EncodingCheck> check = StartEncodingCheck(engine_, file_name_);
    bool read_whole = false;
    try {
      if (!reader_) reader_ = engine_.files.OpenRead(file_name_);
      // The map pass looks at the start of lines only.
      if (pass_ == Pass::kBuild) reader_->WatchBytes('$', kPound);
      const bool utf8 = engine_.encoding == TextEncoding::kUtf8;
      // The line that excludes the page from the map is the last one read.
      while (!excluded_from_map_ && reader_->ReadLine(common_)) {
        line_start_ = common_.data();
        const std::span<const std::uint32_t> marks = reader_->marks();
        if (reader_->line_number() == 1) {
          if (check) check->AddLine(common_, 1);
          if (utf8 && StartsWith(common_, kByteOrderMark)) {
            common_.remove_prefix(kByteOrderMark.size());
          }
        } else if (check && !check->settled()) {
          check->AddLine(common_, reader_->line_number());
        }
        if (pass_ == Pass::kMap) {
          // What the map pass takes from a line are its directives and
          // project lines, which begin with '$', or with a code marker
          // that a language's code replaces.
          if (!MayBeProjectLine()) continue;
          PrepareCommonLine();
          if (MayBeProjectLine()) RunProjectLines();
          continue;
        }
        // Every piece of markup holds a '$': a line without one is text
        // that every page takes as it is.
        if (!HasDollar(marks)) {
          WriteToEveryPage(common_);
          continue;
        }
        PrepareCommonLine();
        PrepareLanguageLines(CommonMarks(marks));
        WriteLanguageLines();
      }
      read_whole = !excluded_from_map_;
      if (pass_ == Pass::kMap && !excluded_from_map_) {
        WriteMapEntries(engine_, file_name_, is_heading_);
      }
    } catch (RunError& e) {
      if (check) FinishEncodingCheck(engine_, file_name_, *check, read_whole);
      e.SetLocationIfEmpty(file_name_, reader_ ? reader_->line_number() : 0);
      throw;
    }
    if (check) FinishEncodingCheck(engine_, file_name_, *check, read_whole);
  }

 private:
  // Line directives, includes and condition markers, which leave one common
  // line for all languages. A directive that is carried out empties the line.
  void PrepareCommonLine() {
    // Each of these begins with '$': includes with "$$", the others with "$£".
    if (common_[0] != '$' || common_.size() < 2) return;
    if (common_[1] == '$') {
      if (!patterns_.include.StartOf(common_)) return;
      if (pass_ == Pass::kMap) {
        common_ = {};
      } else {
        Include();
      }
      return;
    }
    const std::string_view start = markup_.marker_start;
    if (!patterns_.start.StartOf(common_)) return;
    RunState& state = engine_.state;
    // The line directives go on with a second "£" after the first: other
    // lines are not compared with them.
    const bool directive =
        common_.size() > start.size() && common_[start.size()] == markup_.heading_directive[start.size()];
    // The argument of a line directive begins right after it.
    if (!directive) {
    } else if (patterns_.heading.StartOf(common_)) {
      const std::int64_t column = ColumnAfter(markup_.heading_directive);
      if (ParseInt(Copy(common_, column, 1), engine_.encoding) == 1) is_heading_ = true;
      common_ = {};
    } else if (patterns_.map_level.StartOf(common_)) {
      const std::int64_t column = ColumnAfter(markup_.map_level_directive);
      const std::int32_t level = ParseInt(Copy(common_, column, 2), engine_.encoding);
      if (pass_ == Pass::kMap && level > state.map_depth) excluded_from_map_ = true;
      common_ = {};
    } else if (patterns_.language.StartOf(common_)) {
      const std::int64_t column = ColumnAfter(markup_.language_directive);
      for (Language& language : state.languages) {
        const auto length = static_cast<std::int64_t>(language.code.size());
        if (Copy(common_, column, length) == language.code) language.present = true;
      }
      common_ = {};
      return;
    }
    // Condition markers: each language in turn, on the line as the languages
    // before it left it. Only a line that begins with "$£" can hold one.
    const std::size_t count = state.languages.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Pattern& prefix = prefixes_[i];
      if (HasMarker(common_, prefix, kIfPresent)) {
        KeepAfterMarkerIf(state.languages[i].present, prefix);
      }
      if (HasMarker(common_, prefix, kIfAbsent)) {
        KeepAfterMarkerIf(!state.languages[i].present, prefix);
      }
    }
  }

  // Whether the line read holds a '$', from its marks.
  bool HasDollar(std::span<const std::uint32_t> marks) const {
    for (const std::uint32_t mark : marks) {
      if (line_start_[mark] == '$') return true;
    }
    return false;
  }

  // The marks of common_, from those of the line read, of which common_ is
  // a part.
  std::span<const std::uint32_t> CommonMarks(std::span<const std::uint32_t> marks) {
    if (common_.empty()) return {};
    const auto offset = static_cast<std::size_t>(common_.data() - line_start_);
    if (offset == 0) return marks;
    std::vector<std::uint32_t>& shifted = buffers_.marks;
    shifted.clear();
    for (const std::uint32_t mark : marks) {
      if (mark >= offset) shifted.push_back(static_cast<std::uint32_t>(mark - offset));
    }
    return shifted;
  }

  // Whether common_ begins with '$' or with a code marker: only such a
  // line can hold a directive or, once its code is put in, a project line.
  bool MayBeProjectLine() const {
    return !common_.empty() && (common_[0] == '$' || patterns_.code.StartOf(common_));
  }

  // Makes each language's line: the common line with every code marker,
  // the first at `code_at` of `scan`, replaced by the language's code.
  template <typename Scan>
  void PutLanguageCodes(Scan& scan, std::size_t code_at) {
    FindAll(scan, patterns_.code, code_key_, code_at, buffers_.places);
    std::vector<LineBuffer>& lines = buffers_.languages;
    for (std::size_t i = 0; i < engine_.state.languages.size(); ++i) {
      ReplaceAt(common_, buffers_.places, markup_.code_marker.size(), lower_codes_[i], lines[i]);
    }
  }

  // The project lines of the map pass, as PrepareLanguageLines carries
  // them out in the build pass.
  void RunProjectLines() {
    ByteScan scan(common_);
    const std::size_t code_at = scan.FindMarker(patterns_.code, code_key_, 0);
    if (code_at != std::string_view::npos) {
      PutLanguageCodes(scan, code_at);
      RunLanguageProjectLines(false);
    } else if (IsProjectLine(common_)) {
      RunCommonProjectLine();
    }
  }

  // Carries out each language's line that is a project line, in language
  // order; `drop` empties those lines, which then go to no page.
  void RunLanguageProjectLines(bool drop) {
    std::vector<LineBuffer>& lines = buffers_.languages;
    for (std::size_t i = 0; i < engine_.state.languages.size(); ++i) {
      if (!IsProjectLine(lines[i].view())) continue;
      ParseProjectLine(engine_, CopyFrom(lines[i].view(), ColumnAfter(markup_.project_line)),
                       ReadMode::kVariablesOnly);
      placeholders_.Invalidate();
      if (drop) lines[i].Clear();
    }
  }

  // The same project line for every language, carried out once for each.
  void RunCommonProjectLine() {
    for (std::size_t i = 0; i < engine_.state.languages.size(); ++i) {
      ParseProjectLine(engine_, CopyFrom(common_, ColumnAfter(markup_.project_line)),
                       ReadMode::kVariablesOnly);
    }
    placeholders_.Invalidate();
  }

  // Whether `line` begins with "$£-> $ ", looking at the '-' first.
  bool IsProjectLine(std::string_view line) const {
    const std::size_t dash = markup_.marker_start.size();
    return line.size() > dash && line[dash] == '-' && patterns_.project.StartOf(line);
  }

  void KeepAfterMarkerIf(bool keep, const Pattern& prefix) {
    if (keep) {
      common_.remove_prefix(prefix.size() + kTailLength);
    } else {
      common_ = {};
    }
  }

  // Processes the include file named between "$$INC:" and the line's last
  // two characters in place; the last include entry of that name wins. A
  // name without an entry leaves the line as text.
  void Include() {
    const std::string_view name = Copy(common_, 7, static_cast<std::int64_t>(common_.size()) - 8);
    const std::vector<Variable>& includes = engine_.state.includes;
    for (auto entry = includes.rbegin(); entry != includes.rend(); ++entry) {
      if (entry->name != name) continue;
      const std::string path = entry->value;
      // A file that includes itself, directly or not, would nest without end.
      if (depth_ >= kMaxIncludeDepth) {
        throw RunError(FixedText(engine_, kErrIncludeTooDeep) + path);
      }
      // An include that the project names in the source tree but that a
      // link leads out of it is refused, when the run refuses such links,
      // and includes nothing; one that the project names outside is read.
      if (NamedInsideSourceTree(path, engine_.state.source_root) && RefusesLink(engine_, path)) {
        common_ = {};
        return;
      }
      TemplateReader(engine_, path, pass_, depth_ + 1, pool_).Run();
      common_ = {};
      return;
    }
  }

  // Each step goes through every language before the next step begins.
  // Most lines hold no code marker: then every language starts from the same
  // line, and since the variables are the same for all, the placeholders
  // give the same text too. That text is made once and, without a suffix
  // marker, written to every page as it is, without a copy.
  void PrepareLanguageLines(std::span<const std::uint32_t> marks) {
    std::vector<Language>& languages = engine_.state.languages;
    const std::size_t count = languages.size();
    for_all_ = false;
    MarkScan common(common_, marks);
    const std::size_t code_at = common.FindMarker(patterns_.code, code_key_, 0);
    const bool code_marker = code_at != std::string_view::npos;
    std::vector<LineBuffer>& lines = buffers_.languages;
    if (code_marker) {
      MarkScan scan(common_, marks);
      PutLanguageCodes(scan, code_at);
      RunLanguageProjectLines(true);
    } else if (IsProjectLine(common_)) {
      RunCommonProjectLine();
      common_ = {};
      marks = {};
    }
    const std::vector<Variable>& variables = engine_.state.variables;
    if (!code_marker) {
      MarkScan scan(common_, marks);
      std::size_t suffix_at = std::string_view::npos;
      std::string_view text = common_;
      if (const std::size_t at = scan.FindQuote(0); at != std::string_view::npos) {
        const bool value_pound =
            ReplacePlaceholders(placeholders_, variables, common_, scan, at, buffers_.replaced);
        text = buffers_.replaced.view();
        // Without 0xA3 in the line or in the values put in, there is no
        // suffix marker to look for.
        if (value_pound || MarkScan(common_, marks).HasPound()) {
          suffix_at = ByteScan(text).FindMarker(patterns_.suffix, suffix_key_, 0);
        }
      } else {
        suffix_at = scan.FindMarker(patterns_.suffix, suffix_key_, 0);
      }
      if (suffix_at == std::string_view::npos) {
        for_all_ = true;
        line_for_all_ = text;
        return;
      }
      ByteScan text_scan(text);
      FindAll(text_scan, patterns_.suffix, suffix_key_, suffix_at, buffers_.places);
      for (std::size_t i = 0; i < count; ++i) {
        ReplaceAt(text, buffers_.places, markup_.suffix_marker.size(), languages[i].suffix,
                  lines[i]);
      }
      return;
    }
    LineBuffer& scratch = buffers_.scratch;
    for (std::size_t i = 0; i < count; ++i) {
      ByteScan scan(lines[i].view());
      const std::size_t at = scan.FindQuote(0);
      if (at == std::string_view::npos) continue;
      std::swap(scratch, lines[i]);
      ReplacePlaceholders(placeholders_, variables, scratch.view(), scan, at, lines[i]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      ByteScan scan(lines[i].view());
      const std::size_t at = scan.FindMarker(patterns_.suffix, suffix_key_, 0);
      if (at == std::string_view::npos) continue;
      std::swap(scratch, lines[i]);
      ReplaceAll(scratch.view(), scan, patterns_.suffix, suffix_key_, languages[i].suffix,
                 at, lines[i]);
    }
  }

  // A line that holds no markup: the same text on every page.
  void WriteToEveryPage(std::string_view line) {
    for (Language& language : engine_.state.languages) {
      if (language.out_file) language.out_file->WriteLine(line);
    }
  }

  // A line without a language marker goes to every page; a marked line only
  // to the page of the language it names.
  void WriteLanguageLines() {
    std::vector<Language>& languages = engine_.state.languages;
    for (std::size_t i = 0; i < languages.size(); ++i) {
      Language& language = languages[i];
      if (!language.out_file) continue;
      const std::string_view line = for_all_ ? line_for_all_ : buffers_.languages[i].view();
      if (line.empty() || line[0] != '$' || !patterns_.start.StartOf(line)) {
        language.out_file->WriteLine(line);
        continue;
      }
      const Pattern& prefix = prefixes_[i];
      if (HasMarker(line, prefix, kOnlyHere)) {
        language.out_file->WriteLine(AfterMarker(line, prefix));
      }
      if (HasMarker(line, prefix, kOnlyHereIfAbsent) && !language.present) {
        language.out_file->WriteLine(AfterMarker(line, prefix));
      }
    }
  }

  Engine& engine_;
  const std::string& file_name_;
  const Pass pass_;
  const int depth_;  // include files being processed around this one
  const Markup& markup_;
  std::unique_ptr<LineReader> reader_;
  const std::vector<std::string>& lower_codes_;  // pool_'s
  const std::vector<Pattern>& prefixes_;  // "$£" and each language's code
  const MarkupPatterns& patterns_ = PatternsOf(engine_.encoding);
  const std::size_t code_key_ = PoundIn(markup_.code_marker);
  const std::size_t suffix_key_ = PoundIn(markup_.suffix_marker);
  // The line as read, as the directives and conditions leave it: a view of
  // the reader's bytes, valid until the next line is read.
  std::string_view common_;
  const char* line_start_ = nullptr;  // the line as read, of which common_ is a part
  BufferPool& pool_;
  LineBuffers& buffers_;  // this level's, from pool_
  VariableIndex& placeholders_;  // pool_'s, made again after a project line
  // Whether every language has the same line, and then that line.
  bool for_all_ = false;
  std::string_view line_for_all_;
  bool is_heading_ = false;
  bool excluded_from_map_ = false;
};

}  // namespace

void ProcessTemplate(Engine& engine, const std::string& file_name, Pass pass,
                     std::unique_ptr<LineReader> reader) {
  // The buffers of the templates before are used again, on each thread;
  // a call inside a call, should there be one, has its own.
  thread_local BufferPool kept;
  thread_local bool kept_in_use = false;
  std::optional<BufferPool> own;
  BufferPool* pool = &kept;
  if (kept_in_use) pool = &own.emplace();
  struct Release {
    bool* in_use;
    ~Release() {
      if (in_use != nullptr) *in_use = false;
    }
  } release{pool == &kept ? &kept_in_use : nullptr};
  if (pool == &kept) kept_in_use = true;
  pool->Reset(engine);
  TemplateReader(engine, file_name, pass, 0, *pool, std::move(reader)).Run();
}

}  // namespace morvane
