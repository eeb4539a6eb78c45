#ifndef MORVANE_CORE_ENGINE_H_
#define MORVANE_CORE_ENGINE_H_

#include <cstdint>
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

// What a run does with a symbolic link of the source tree that leads out of
// the tree.
enum class OutsideLinks {
  kFollow,  // follows it like any other link
  kRefuse,  // neither follows, copies nor reads it, and reports it once
};

// The engine of the program, which lives as long as the program and makes
// one run at a time. Its parts are grouped by what a run does with them.
struct Engine {
  Engine(Platform& platform_in, FrontEnd& ui_in) : platform(platform_in), ui(ui_in) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // What a run uses, the same for every run: the operating system, the
  // front end that shows the run, and the text files read and written
  // through the platform.
  Platform& platform;
  FrontEnd& ui;
  TextFiles files{platform};

  // How the runs treat links that lead out of the source tree; the front
  // end chooses (the console program's --safe refuses them).
  OutsideLinks outside_links = OutsideLinks::kFollow;

  // What a run changes: the tables and counts of the run under way, brought
  // to their fresh values when it starts.
  RunState state;

  // What goes on from one run to the next: the sequence of heading colours,
  // whether a run is under way (a second one is refused meanwhile), and the
  // encoding of the last run's text.
  ColorSource colors;
  bool running = false;
  // The encoding of the engine's text, the project's: fixed at the start of
  // every run by a first look at the project file, and kept after the run
  // for the messages that come after it.
  TextEncoding encoding = TextEncoding::kWindows1252;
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
