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
#include "core/source_links.h"
#include "project/project_reader.h"
#include "template/markup.h"
#include "template/site_map.h"

namespace morvane {

namespace {

constexpr std::string_view kIncludeDirective = "$$INC:";
constexpr std::string_view kPlaceholderQuote = "$$";

// The three characters that follow "$£" and a language code.
constexpr std::string_view kIfPresent = " D ";
constexpr std::string_view kIfAbsent = " - ";
constexpr std::string_view kOnlyHere = "   ";
constexpr std::string_view kOnlyHereIfAbsent = " 0 ";

// The length of "$£", a language's code and the three characters after them.
std::size_t MarkerLength(std::string_view start, std::string_view code) {
  return start.size() + code.size() + kIfPresent.size();
}

// True when `line` begins with "$£" (`start`), `code` and `tail`.
bool HasMarker(std::string_view line, std::string_view start, std::string_view code,
               std::string_view tail) {
  return line.size() >= MarkerLength(start, code) && line.starts_with(start) &&
         line.substr(start.size(), code.size()) == code &&
         line.substr(start.size() + code.size(), tail.size()) == tail;
}

// The text after a language's marker: from the column right after it
// (Length(code) + 6 in Windows-1252, one more in UTF-8).
std::string_view AfterMarker(std::string_view line, std::string_view start, std::string_view code) {
  return CopyFrom(line, static_cast<std::int64_t>(MarkerLength(start, code)) + 1);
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
    // Markers are a few bytes: compared in place, not through a call.
    std::size_t i = 0;
    while (i < marker.size() && text[at + i] == marker[i]) ++i;
    if (i == marker.size()) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

// `out` := `text` with every `marker` replaced by `replacement`, left to
// right; an inserted text is not scanned again.
void ReplaceAll(std::string_view text, std::string_view marker, std::string_view replacement,
                std::string& out) {
  out.clear();
  std::size_t from = 0;
  for (std::size_t at = FindMarker(text, marker, 0); at != std::string_view::npos;
       at = FindMarker(text, marker, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + marker.size();
  }
  out.append(text, from);
}

// `line` := `source` with its placeholders "$$Name$$" replaced by the
// variables' values. At each "$$" the variables are tried once in table
// order; after a match the next variable is tried at the next "$$" of what
// is left. A value is never scanned again, and an unmatched "$$" is kept, the
// scan resuming right behind it.
void ReplacePlaceholders(const std::vector<Variable>& variables, std::string_view source,
                         std::string& line) {
  line.clear();
  std::string_view rest = source;
  std::size_t at = rest.find(kPlaceholderQuote);
  while (at != std::string_view::npos) {
    bool found = false;
    for (const Variable& variable : variables) {
      const std::size_t name_at = at + kPlaceholderQuote.size();
      const std::size_t end_at = name_at + variable.name.size();
      // The first letter settles most names before the whole is compared.
      if (!variable.name.empty() && name_at < rest.size() && rest[name_at] != variable.name[0]) {
        continue;
      }
      if (rest.size() < end_at + kPlaceholderQuote.size() ||
          rest.compare(name_at, variable.name.size(), variable.name) != 0 ||
          rest.compare(end_at, kPlaceholderQuote.size(), kPlaceholderQuote) != 0) {
        continue;
      }
      line.append(rest.substr(0, at));
      line.append(variable.value);
      rest.remove_prefix(end_at + kPlaceholderQuote.size());
      found = true;
      at = rest.find(kPlaceholderQuote);
      // Without a "$$" in what is left no further variable can match.
      if (at == std::string_view::npos) break;
    }
    if (!found) {
      line.append(rest.substr(0, at + kPlaceholderQuote.size()));
      rest.remove_prefix(at + kPlaceholderQuote.size());
      at = rest.find(kPlaceholderQuote);
    }
  }
  line.append(rest);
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
      for (const Language& language : engine_.state.languages) {
        lower_codes_.push_back(LowerAscii(language.code));
      }
      const bool utf8 = engine_.encoding == TextEncoding::kUtf8;
      // The line that excludes the page from the map is the last one read.
      while (!excluded_from_map_ && reader_->ReadLine(common_)) {
        if (reader_->line_number() == 1) {
          if (check) check->AddLine(common_, 1);
          if (utf8) DropByteOrderMark(common_);
        } else if (check && !check->settled()) {
          check->AddLine(common_, reader_->line_number());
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
    RunState& state = engine_.state;
    // The argument of a line directive begins right after it.
    if (common_.starts_with(markup_.heading_directive)) {
      const std::int64_t column = ColumnAfter(markup_.heading_directive);
      if (ParseInt(Copy(common_, column, 1), engine_.encoding) == 1) is_heading_ = true;
      common_.clear();
    } else if (common_.starts_with(markup_.map_level_directive)) {
      const std::int64_t column = ColumnAfter(markup_.map_level_directive);
      const std::int32_t level = ParseInt(Copy(common_, column, 2), engine_.encoding);
      if (pass_ == Pass::kMap && level > state.map_depth) excluded_from_map_ = true;
      common_.clear();
    } else if (common_.starts_with(markup_.language_directive)) {
      const std::int64_t column = ColumnAfter(markup_.language_directive);
      for (Language& language : state.languages) {
        const auto length = static_cast<std::int64_t>(language.code.size());
        if (Copy(common_, column, length) == language.code) language.present = true;
      }
      common_.clear();
    } else if (common_.starts_with(kIncludeDirective)) {
      if (pass_ == Pass::kMap) {
        common_.clear();
      } else {
        Include();
      }
    }
    // Condition markers: each language in turn, on the line as the languages
    // before it left it. Only a line that begins with "$£" can hold one.
    const std::string_view start = markup_.marker_start;
    if (!common_.starts_with(start)) return;
    for (const Language& language : state.languages) {
      if (HasMarker(common_, start, language.code, kIfPresent)) {
        KeepAfterMarkerIf(language.present, language.code);
      }
      if (HasMarker(common_, start, language.code, kIfAbsent)) {
        KeepAfterMarkerIf(!language.present, language.code);
      }
    }
  }

  void KeepAfterMarkerIf(bool keep, std::string_view code) {
    if (keep) {
      common_.erase(0, MarkerLength(markup_.marker_start, code));
    } else {
      common_.clear();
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
      const RunState& state = engine_.state;
      if (IsSameOrInside(LexicalForm(path), LexicalForm(state.source_root)) &&
          RefusesLink(engine_, path)) {
        common_.clear();
        return;
      }
      TemplateReader(engine_, path, pass_, depth_ + 1).Run();
      common_.clear();
      return;
    }
  }

  // Each step goes through every language before the next step begins.
  // Most lines hold no code marker: then every language starts from the same
  // line, and since the variables are the same for all, the placeholders
  // give the same text too. That text is made once and, without a suffix
  // marker, written to every page as it is.
  void PrepareLanguageLines() {
    std::vector<Language>& languages = engine_.state.languages;
    for_all_ = nullptr;
    const bool pound = common_.find(kPound) != std::string::npos;
    const bool code_marker =
        pound && FindMarker(common_, markup_.code_marker, 0) != std::string_view::npos;
    if (code_marker) {
      for (std::size_t i = 0; i < languages.size(); ++i) {
        ReplaceAll(common_, markup_.code_marker, lower_codes_[i], languages[i].line);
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
      common_.clear();
    }
    // Placeholders and suffixes change nothing but the pages' text, which
    // the map pass does not write.
    if (pass_ == Pass::kMap) return;
    const std::vector<Variable>& variables = engine_.state.variables;
    if (!code_marker) {
      const std::string* text = &common_;
      if (common_.find(kPlaceholderQuote) != std::string::npos) {
        ReplacePlaceholders(variables, common_, replaced_);
        text = &replaced_;
      }
      // Without 0xA3 in the line or in what replaced its placeholders, there
      // is no suffix marker to look for.
      if ((text == &common_ && !pound) ||
          FindMarker(*text, markup_.suffix_marker, 0) == std::string_view::npos) {
        for_all_ = text;
        return;
      }
      for (Language& language : languages) {
        ReplaceAll(*text, markup_.suffix_marker, language.suffix, language.line);
      }
      return;
    }
    for (Language& language : languages) {
      scratch_.swap(language.line);
      ReplacePlaceholders(variables, scratch_, language.line);
    }
    for (Language& language : languages) {
      if (FindMarker(language.line, markup_.suffix_marker, 0) == std::string_view::npos) continue;
      scratch_.swap(language.line);
      ReplaceAll(scratch_, markup_.suffix_marker, language.suffix, language.line);
    }
  }

  // A line without a language marker goes to every page; a marked line only
  // to the page of the language it names.
  void WriteLanguageLines() {
    for (Language& language : engine_.state.languages) {
      if (!language.out_file) continue;
      const std::string& line = for_all_ != nullptr ? *for_all_ : language.line;
      const std::string_view start = markup_.marker_start;
      if (!line.starts_with(start)) {
        language.out_file->WriteLine(line);
        continue;
      }
      if (HasMarker(line, start, language.code, kOnlyHere)) {
        language.out_file->WriteLine(AfterMarker(line, start, language.code));
      }
      if (HasMarker(line, start, language.code, kOnlyHereIfAbsent) && !language.present) {
        language.out_file->WriteLine(AfterMarker(line, start, language.code));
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
  std::string common_;    // the line as read, as the directives and conditions leave it
  std::string scratch_;   // the previous form of a language's line
  std::string replaced_;  // the common line with its placeholders replaced
  // The line of every language when they all have the same, else null.
  const std::string* for_all_ = nullptr;
  bool is_heading_ = false;
  bool excluded_from_map_ = false;
};

}  // namespace

void ProcessTemplate(Engine& engine, const std::string& file_name, Pass pass,
                     std::unique_ptr<LineReader> reader) {
  TemplateReader(engine, file_name, pass, 0, std::move(reader)).Run();
}

}  // namespace morvane
