#ifndef MORVANE_CORE_ENGINE_H_
#define MORVANE_CORE_ENGINE_H_

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "base/encoding.h"
#include "base/errors.h"
#include "core/front_end.h"
#include "core/run_state.h"
#include "io/text_files.h"
#include "platform/platform.h"

namespace morvane {

// The pseudo-random source of the heading colours: a fixed linear
// congruential generator, never seeded, so the colours follow the same
// sequence at every program start.
class ColorSource {
 public:
  // The next colour, from 0 to 16777215.
  std::uint32_t Next();

 private:
  std::uint32_t seed_ = 0;
};

// Deepest nesting of include files; a deeper one is taken for a cycle.
inline constexpr int kMaxIncludeDepth = 64;

// Everything a run works with: the platform, the front end, the run state
// and what lives from one run to the next. One Engine serves one run at a
// time; it lives as long as the program.
struct Engine {
  Engine(Platform& platform_in, FrontEnd& ui_in) : platform(platform_in), ui(ui_in) {}

  Platform& platform;
  FrontEnd& ui;
  TextFiles files{platform};
  RunState state;
  ColorSource colors;
  bool running = false;      // a run is under way
  bool replace_all = false;  // "Yes to all" was answered during this run
  int include_depth = 0;     // include files being processed, nested
  // The project path as last typed, and the absolute path the platform made
  // of it. The program never changes its current directory, so during a run
  // the same text always gives the same path: it is worked out again only
  // when the text changes.
  std::string project_typed;
  std::string project_path;
  // The encoding of the engine's text, the project's: fixed at the start of
  // every run by a first look at the project file, and kept after the run
  // for the messages that come after it.
  TextEncoding encoding = TextEncoding::kWindows1252;
  // The files whose encoding has been looked at during this run.
  std::set<std::string> encoding_checked;
};

// `text`, one of the program's fixed texts, in the engine's text encoding.
inline std::string FixedText(const Engine& engine, std::string_view text) {
  return InEncoding(text, engine.encoding);
}

// Does `step`. An IoError that leaves it, whose text is one of the fixed
// texts in Windows-1252, leaves in the engine's text encoding, as every other
// error of the engine does.
template <typename Step>
auto InEngineText(Engine& engine, const Step& step) {
  try {
    return step();
  } catch (IoError& error) {
    // A text converted already is valid UTF-8; a fixed text beyond ASCII in
    // Windows-1252 never is.
    if (engine.encoding == TextEncoding::kUtf8 && !IsValidUtf8(error.what())) {
      error.set_text(Cp1252ToUtf8(error.what()));
    }
    throw;
  }
}

}  // namespace morvane

#endif  // MORVANE_CORE_ENGINE_H_
