#include "project/project_reader.h"

#include <string>

#include "base/encoding.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/text.h"
#include "core/clock.h"
#include "core/encoding_check.h"
#include "core/target_lock.h"

namespace morvane {
namespace {

// The keyword of the line that declares the project's encoding.
constexpr std::string_view kEncodingKeyword = "ENC";

// A relative CIB or INC value is taken relative to the source root, the
// project file's directory, so a project works wherever it is started from.
std::string AgainstSourceRoot(const RunState& state, std::string_view value) {
  if (value.empty() || value.front() == '/') return std::string(value);
  return state.source_root + "/" + std::string(value);
}

// The value after the first "=" (or ":") at `at`, or the whole line when
// there is none.
std::string_view ValueAfter(std::string_view line, std::int64_t at) {
  return at == 0 ? line : CopyFrom(line, at + 1);
}

// Gives every language whose lower-cased code follows "TITLE" in `name` the
// title `value`.
void ApplyTitleRule(RunState& state, std::string_view name, std::string_view value) {
  for (Language& language : state.languages) {
    const auto length = static_cast<std::int64_t>(language.code.size());
    if (LowerAscii(language.code) == Copy(name, 6, length)) language.title = value;
  }
}

void SetVariable(RunState& state, std::string_view line) {
  const std::int64_t p = Pos("=", line);
  const std::string_view name = Copy(line, 10, p - 12);
  const std::string_view value = ValueAfter(line, p);
  bool found = false;
  for (Variable& variable : state.variables) {
    if (variable.name == name) {
      variable.value = value;
      found = true;
    }
  }
  if (found) return;
  state.variables.push_back({std::string(name), std::string(value)});
  if (Copy(name, 1, 5) == "TITLE") ApplyTitleRule(state, name, value);
}

// True when the relative path `value` stays below the directory it starts
// from: not absolute, and no ".." climbing above its start on the way.
bool StaysBelow(std::string_view value) {
  if (value.starts_with('/')) return false;
  int depth = 0;
  for (const std::string_view name : PathNames(value)) {
    depth += name == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

void SetInfoFile(Engine& engine, std::string_view value) {
  RunState& state = engine.state;
  if (state.target_root.empty()) {
    engine.ui.ShowMessage(FixedText(engine, kBoxInfBeforeCib));
    return;
  }
  // The information file is written at every message: outside the target
  // it could empty and fill any file, a source file or the project itself.
  if (!StaysBelow(value)) {
    throw RunError(FixedText(engine, kErrInfoOutsideTargetA) + std::string(value) +
                   FixedText(engine, kErrInfoOutsideTargetB));
  }
  // A second run on the same target would empty the file of the first.
  LockTarget(engine);
  state.info_file_name = value;
  const std::string header =
      FixedText(engine, kInfoFileHeader) + engine.platform.DateText(Now(engine.platform), true);
  auto info =
      engine.files.OpenWriteBelow(state.target_root, state.info_file_name, WriteMode::kCreate);
  info->WriteLine(header);
  info->Close();
}

}  // namespace

void ParseProjectLine(Engine& engine, std::string_view line, ReadMode mode) {
  RunState& state = engine.state;
  const std::string_view keyword = Copy(line, 1, 3);
  if (keyword == "VAR") {
    SetVariable(state, line);
    return;
  }
  if (mode == ReadMode::kVariablesOnly) return;
  const std::string_view rest = CopyFrom(line, 8);
  if (keyword == "INC") {
    const std::int64_t p = Pos("=", line);
    state.includes.push_back(
        {std::string(Copy(line, 8, p - 8)), AgainstSourceRoot(state, ValueAfter(line, p))});
  } else if (keyword == "CIB") {
    const std::string target = AgainstSourceRoot(state, rest);
    state.target_root = RemoveTrailingSeparator(target);
  } else if (keyword == "INF") {
    SetInfoFile(engine, rest);
  } else if (keyword == "MAP") {
    state.map_depth = ParseInt(rest, engine.encoding);
  } else if (keyword == "SKP") {
    state.skip_list.emplace_back(rest);
  } else if (keyword == "TRT") {
    state.treat_list.emplace_back(rest);
  } else if (keyword == "LAN") {
    const std::int64_t q = Pos(":", line);
    Language language;
    language.code = Copy(line, 8, q - 8);
    language.suffix = ValueAfter(line, q);
    state.languages.push_back(std::move(language));
  } else if (keyword == kEncodingKeyword) {
    if (!EncodingNamed(rest)) {
      throw RunError(FixedText(engine, kErrUnknownEncodingA) + std::string(rest) +
                     FixedText(engine, kErrUnknownEncodingB));
    }
  }
}

std::optional<TextEncoding> EncodingNamed(std::string_view value) {
  const std::string name = LowerAscii(value);
  if (name == "utf-8" || name == "utf8") return TextEncoding::kUtf8;
  if (name == "windows-1252" || name == "cp1252") return TextEncoding::kWindows1252;
  return std::nullopt;
}

TextEncoding LookUpProjectEncoding(Engine& engine) {
  const std::string typed = engine.ui.ProjectPath();
  // The file is found by its name as the file system gives it, whatever
  // encoding it declares.
  engine.platform.SetTextEncoding(TextEncoding::kUtf8);
  if (typed.empty()) return TextEncoding::kWindows1252;
  std::optional<TextEncoding> declared;
  try {
    const std::unique_ptr<LineReader> reader =
        engine.files.OpenRead(engine.platform.ProjectFilePath(typed));
    std::string line;
    while (reader->ReadLine(line)) {
      if (reader->line_number() == 1) DropByteOrderMark(line);
      if (Copy(line, 1, 3) == kEncodingKeyword) declared = EncodingNamed(CopyFrom(line, 8));
    }
  } catch (const RunError&) {
    return TextEncoding::kWindows1252;
  }
  return declared.value_or(TextEncoding::kWindows1252);
}

const std::string& ProjectFile::Path() {
  std::string typed = engine_.ui.ProjectPath();
  if (path_.empty() || typed != typed_) {
    std::string path = engine_.platform.ProjectFilePath(typed);
    if (engine_.encoding == TextEncoding::kUtf8 && !IsValidUtf8(path)) {
      throw RunError(FixedText(engine_, kErrInvalidUtf8Name) + EscapeInvalidUtf8(path));
    }
    path_ = std::move(path);
    typed_ = std::move(typed);
  }
  return path_;
}

void ProjectFile::Read(ReadMode mode) {
  const std::string path = Path();
  const bool utf8 = engine_.encoding == TextEncoding::kUtf8;
  std::optional<EncodingCheck> check;
  if (mode == ReadMode::kFull) check = StartEncodingCheck(engine_, path);
  std::unique_ptr<LineReader> reader;
  try {
    reader = engine_.files.OpenRead(path);
    std::string line;
    while (reader->ReadLine(line)) {
      if (check) check->AddLine(line, reader->line_number());
      if (utf8 && reader->line_number() == 1) DropByteOrderMark(line);
      ParseProjectLine(engine_, line, mode);
    }
  } catch (RunError& error) {
    if (check) FinishEncodingCheck(engine_, path, *check, false);
    error.SetLocationIfEmpty(path, reader ? reader->line_number() : 0);
    throw;
  }
  if (check) FinishEncodingCheck(engine_, path, *check, true);
}

}  // namespace morvane
