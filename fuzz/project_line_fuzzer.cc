// The project-line parser on any bytes. The input is cut into lines at CR
// and LF; every line is carried out in the full mode, as the run's first read
// does, then every line again in the variables-only mode, as before each
// template. Nothing reaches the disk: the information file goes nowhere.
// An INF line may end the read with the engine's own error.
//
// Checked: the six built-in variables keep their slots, no two variables
// share a name, and the variables-only mode changes variables alone and
// never shows a message box.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "core/engine.h"
#include "fuzz/fuzz_support.h"
#include "project/project_reader.h"
#include "tests/recording_front_end.h"

namespace {

using morvane::fuzz::Expect;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

void CheckVariables(const morvane::RunState& state) {
  Expect(state.variables.size() >= 6, "a built-in variable is gone");
  for (std::size_t slot = 0; slot < 6; ++slot) {
    Expect(state.variables[slot].name == morvane::kBuiltInNames[slot],
           "a built-in variable left its slot");
  }
  std::set<std::string> names;
  for (const morvane::Variable& variable : state.variables) {
    Expect(names.insert(variable.name).second, "two variables share a name");
  }
}

// What the variables-only mode must leave alone.
struct Settings {
  std::string target_root;
  std::string info_file_name;
  std::size_t includes = 0;
  std::size_t languages = 0;
  std::size_t treat = 0;
  std::size_t skip = 0;
  std::int32_t map_depth = 0;
  bool operator==(const Settings&) const = default;
};

Settings SettingsOf(const morvane::RunState& state) {
  return {state.target_root,      state.info_file_name,    state.includes.size(),
          state.languages.size(), state.treat_list.size(), state.skip_list.size(),
          state.map_depth};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morvane::fuzz::NullPlatform platform;
  morvane::testing::RecordingFrontEnd ui;
  morvane::Engine engine(platform, ui);
  engine.state.Reset(ui.credit_line, "11/14/23");
  engine.state.source_root = "/site";

  const std::vector<std::string_view> lines = SplitLines(text);
  for (const std::string_view line : lines) {
    try {
      morvane::ParseProjectLine(engine, line, morvane::ReadMode::kFull);
    } catch (const morvane::ConversionError&) {
      // A MAP value that is no integer; the line changed nothing.
    } catch (const morvane::RunError&) {
      // An INF value that leaves the target or names a directory, or an
      // ENC value that names no known encoding, ends a run's read at its
      // line; no other line may fail.
      Expect(line.starts_with("INF") || line.starts_with("ENC"),
             "a line other than INF or ENC failed");
    }
  }
  CheckVariables(engine.state);

  const Settings before = SettingsOf(engine.state);
  const std::size_t boxes = ui.messages.size();
  for (const std::string_view line : lines) {
    morvane::ParseProjectLine(engine, line, morvane::ReadMode::kVariablesOnly);
  }
  CheckVariables(engine.state);
  Expect(SettingsOf(engine.state) == before, "the variables-only mode changed a setting");
  Expect(ui.messages.size() == boxes, "the variables-only mode showed a message box");
  return 0;
}
