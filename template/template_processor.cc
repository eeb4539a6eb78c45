#include "template/template_processor.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/encoding_check.h"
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

// True when `line` begins with `prefix`, "$£" and a language's code, and
// then `tail`.
inline bool HasMarker(std::string_view line, std::string_view prefix, const MarkerTail& tail) {
  const std::size_t n = prefix.size();
  return line.size() >= n + kTailLength && line[n] == tail[0] && line[n + 1] == tail[1] &&
         line[n + 2] == tail[2] && SameAt(line.data(), prefix);
}

// The text after a language's marker, whose prefix is `prefix`: from the
// column right after it (Length(code) + 6 in Windows-1252, one more in UTF-8).
std::string_view AfterMarker(std::string_view line, std::string_view prefix) {
  return line.substr(prefix.size() + kTailLength);
}

// The column right after a directive or marker: where its argument begins.
std::int64_t ColumnAfter(std::string_view marker) {
  return static_cast<std::int64_t>(marker.size()) + 1;
}

constexpr char kPound = kPoundByte;

// Position of `marker`, which holds the byte 0xA3, in `text` from `from`, or
// npos. The scan looks for that rare byte first.
std::size_t FindMarker(std::string_view text, std::string_view marker, std::size_t from) {
  std::size_t key = 0;  // where 0xA3 stands in the marker
  while (marker[key] != kPound) ++key;
  while (from + marker.size() <= text.size()) {
    const void* hit =
        std::memchr(text.data() + from + key, kPound, text.size() - marker.size() + 1 - from);
    if (hit == nullptr) break;
    const std::size_t at =
        static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - key;
    if (SameAt(text.data() + at, marker)) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// Position of the first "$$" in `text` from `from`, or npos: the same as
// text.find("$$", from), looking for the first '$' with a library scan.
std::size_t FindQuote(std::string_view text, std::size_t from) {
  while (from + 1 < text.size()) {
    const void* hit = std::memchr(text.data() + from, '$', text.size() - 1 - from);
    if (hit == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    if (text[at + 1] == '$') return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// `out` := `text` with every `marker` replaced by `replacement`, left to
// right; an inserted text is not scanned again. `at` is where the first
// marker stands.
void ReplaceAll(std::string_view text, std::string_view marker, std::string_view replacement,
                std::size_t at, std::string& out) {
  out.clear();
  std::size_t from = 0;
  for (; at != std::string_view::npos; at = FindMarker(text, marker, from)) {
    out.append(text.data() + from, at - from);
    out.append(replacement);
    from = at + marker.size();
  }
  out.append(text.data() + from, text.size() - from);
}

// `line` := `source` with its placeholders "$$Name$$" replaced by the
// variables' values; `at` is where the first "$$" stands. At each "$$" the
// variables are tried once in table order; after a match the next variable
// is tried at the next "$$" of what is left. A value is never scanned again,
// and an unmatched "$$" is kept, the scan resuming right behind it.
void ReplacePlaceholders(const std::vector<Variable>& variables, std::string_view source,
                         std::size_t at, std::string& line) {
  line.clear();
  const char* const text = source.data();
  const std::size_t size = source.size();
  const std::size_t quote = kPlaceholderQuote.size();
  std::size_t done = 0;  // the bytes of `source` before this are in `line` or replaced
  while (at != std::string_view::npos) {
    bool found = false;
    const std::size_t name_at = at + quote;
    for (const Variable& variable : variables) {
      const std::string_view name = variable.name;
      const std::size_t here = at + quote;
      // The first letter settles most names before the whole is compared.
      if (!name.empty() && here < size && text[here] != name[0]) continue;
      const std::size_t end_at = here + name.size();
      if (size < end_at + quote || !SameAt(text + here, name) ||
          !SameAt(text + end_at, kPlaceholderQuote)) {
        continue;
      }
      line.append(text + done, at - done);
      line.append(variable.value);
      done = end_at + quote;
      found = true;
      at = FindQuote(source, done);
      // Without a "$$" in what is left no further variable can match.
      if (at == std::string_view::npos) break;
    }
    // An unmatched "$$" stays as text.
    if (!found) at = FindQuote(source, name_at);
  }
  line.append(text + done, size - done);
}

// The state of one call: a nested call for an include has its own, one
// level deeper.
class TemplateReader {
 public:
  TemplateReader(Engine& engine, const std::string& file_name, Pass pass, int depth,
                 std::unique_ptr<LineReader> reader = nullptr)
      : engine_(engine),
        file_name_(file_name),
        pass_(pass),
        depth_(depth),
        markup_(MarkupOf(engine.encoding)),
        reader_(std::move(reader)) {}

  void Run() {
    std::optional<EncodingCheck> check = StartEncodingCheck(engine_, file_name_);
    bool read_whole = false;
    try {
      if (!reader_) reader_ = engine_.files.OpenRead(file_name_);
      lower_codes_.reserve(engine_.state.languages.size());
      prefixes_.reserve(engine_.state.languages.size());
      for (const Language& language : engine_.state.languages) {
        lower_codes_.push_back(LowerAscii(language.code));
        prefixes_.push_back(std::string(markup_.marker_start) + language.code);
      }
      const bool utf8 = engine_.encoding == TextEncoding::kUtf8;
      // The line that excludes the page from the map is the last one read.
      while (!excluded_from_map_ && reader_->ReadLine(common_)) {
        if (reader_->line_number() == 1) {
          if (check) check->AddLine(common_, 1);
          if (utf8 && common_.starts_with(kByteOrderMark)) {
            common_.remove_prefix(kByteOrderMark.size());
          }
        } else if (check && !check->settled()) {
          check->AddLine(common_, reader_->line_number());
        }
        // Every piece of markup holds a '$': a line without one is text
        // that every page takes as it is, and the map pass skips.
        if (common_.find('$') == std::string_view::npos) {
          if (pass_ == Pass::kBuild) WriteToEveryPage(common_);
          continue;
        }
        PrepareCommonLine();
        PrepareLanguageLines();
        if (pass_ == Pass::kBuild) WriteLanguageLines();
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
    // Each of these begins with '$'.
    if (common_[0] != '$') return;
    RunState& state = engine_.state;
    // The argument of a line directive begins right after it.
    if (common_.starts_with(markup_.heading_directive)) {
      const std::int64_t column = ColumnAfter(markup_.heading_directive);
      if (ParseInt(Copy(common_, column, 1), engine_.encoding) == 1) is_heading_ = true;
      common_ = {};
    } else if (common_.starts_with(markup_.map_level_directive)) {
      const std::int64_t column = ColumnAfter(markup_.map_level_directive);
      const std::int32_t level = ParseInt(Copy(common_, column, 2), engine_.encoding);
      if (pass_ == Pass::kMap && level > state.map_depth) excluded_from_map_ = true;
      common_ = {};
    } else if (common_.starts_with(markup_.language_directive)) {
      const std::int64_t column = ColumnAfter(markup_.language_directive);
      for (Language& language : state.languages) {
        const auto length = static_cast<std::int64_t>(language.code.size());
        if (Copy(common_, column, length) == language.code) language.present = true;
      }
      common_ = {};
    } else if (common_.starts_with(kIncludeDirective)) {
      if (pass_ == Pass::kMap) {
        common_ = {};
      } else {
        Include();
      }
    }
    // Condition markers: each language in turn, on the line as the languages
    // before it left it. Only a line that begins with "$£" can hold one.
    const std::string_view start = markup_.marker_start;
    if (!common_.starts_with(start)) return;
    for (std::size_t i = 0; i < state.languages.size(); ++i) {
      const std::string_view prefix = prefixes_[i];
      if (HasMarker(common_, prefix, kIfPresent)) {
        KeepAfterMarkerIf(state.languages[i].present, prefix);
      }
      if (HasMarker(common_, prefix, kIfAbsent)) {
        KeepAfterMarkerIf(!state.languages[i].present, prefix);
      }
    }
  }

  void KeepAfterMarkerIf(bool keep, std::string_view prefix) {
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
      TemplateReader(engine_, path, pass_, depth_ + 1).Run();
      common_ = {};
      return;
    }
  }

  // Each step goes through every language before the next step begins.
  // Most lines hold no code marker: then every language starts from the same
  // line, and since the variables are the same for all, the placeholders
  // give the same text too. That text is made once and, without a suffix
  // marker, written to every page as it is, without a copy.
  void PrepareLanguageLines() {
    std::vector<Language>& languages = engine_.state.languages;
    for_all_ = false;
    const bool pound = common_.find(kPound) != std::string_view::npos;
    const std::size_t code_at =
        pound ? FindMarker(common_, markup_.code_marker, 0) : std::string_view::npos;
    const bool code_marker = code_at != std::string_view::npos;
    if (code_marker) {
      for (std::size_t i = 0; i < languages.size(); ++i) {
        ReplaceAll(common_, markup_.code_marker, lower_codes_[i], code_at, languages[i].line);
      }
      for (Language& language : languages) {
        if (!language.line.starts_with(markup_.project_line)) continue;
        ParseProjectLine(engine_, CopyFrom(language.line, ColumnAfter(markup_.project_line)),
                         ReadMode::kVariablesOnly);
        language.line.clear();
      }
    } else if (common_.starts_with(markup_.project_line)) {
      // The same project line for every language, carried out once for each.
      for (std::size_t i = 0; i < languages.size(); ++i) {
        ParseProjectLine(engine_, CopyFrom(common_, ColumnAfter(markup_.project_line)),
                         ReadMode::kVariablesOnly);
      }
      common_ = {};
    }
    // Placeholders and suffixes change nothing but the pages' text, which
    // the map pass does not write.
    if (pass_ == Pass::kMap) return;
    const std::vector<Variable>& variables = engine_.state.variables;
    if (!code_marker) {
      std::string_view text = common_;
      bool replaced = false;
      if (const std::size_t at = FindQuote(common_, 0); at != std::string_view::npos) {
        ReplacePlaceholders(variables, common_, at, replaced_);
        text = replaced_;
        replaced = true;
      }
      // Without 0xA3 in the line or in what replaced its placeholders, there
      // is no suffix marker to look for.
      const std::size_t suffix_at = !replaced && !pound
                                        ? std::string_view::npos
                                        : FindMarker(text, markup_.suffix_marker, 0);
      if (suffix_at == std::string_view::npos) {
        for_all_ = true;
        line_for_all_ = text;
        return;
      }
      for (Language& language : languages) {
        ReplaceAll(text, markup_.suffix_marker, language.suffix, suffix_at, language.line);
      }
      return;
    }
    for (Language& language : languages) {
      const std::size_t at = FindQuote(language.line, 0);
      if (at == std::string_view::npos) continue;
      scratch_.swap(language.line);
      ReplacePlaceholders(variables, scratch_, at, language.line);
    }
    for (Language& language : languages) {
      const std::size_t at = FindMarker(language.line, markup_.suffix_marker, 0);
      if (at == std::string_view::npos) continue;
      scratch_.swap(language.line);
      ReplaceAll(scratch_, markup_.suffix_marker, language.suffix, at, language.line);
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
    const std::string_view start = markup_.marker_start;
    std::vector<Language>& languages = engine_.state.languages;
    for (std::size_t i = 0; i < languages.size(); ++i) {
      Language& language = languages[i];
      if (!language.out_file) continue;
      const std::string_view line = for_all_ ? line_for_all_ : std::string_view(language.line);
      if (!line.starts_with(start)) {
        language.out_file->WriteLine(line);
        continue;
      }
      const std::string_view prefix = prefixes_[i];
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
  std::vector<std::string> lower_codes_;
  std::vector<std::string> prefixes_;  // "$£" and each language's code
  // The line as read, as the directives and conditions leave it: a view of
  // the reader's bytes, valid until the next line is read.
  std::string_view common_;
  std::string scratch_;   // the previous form of a language's line
  std::string replaced_;  // the common line with its placeholders replaced
  // Whether every language has the same line, and then that line.
  bool for_all_ = false;
  std::string_view line_for_all_;
  bool is_heading_ = false;
  bool excluded_from_map_ = false;
};

}  // namespace

void ProcessTemplate(Engine& engine, const std::string& file_name, Pass pass,
                     std::unique_ptr<LineReader> reader) {
  TemplateReader(engine, file_name, pass, 0, std::move(reader)).Run();
}

}  // namespace morvane
