#ifndef MORVANE_CORE_ENGINE_H_
#define MORVANE_CORE_ENGINE_H_

#include <cstdint>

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
  // and whether a run is under way (a second one is refused meanwhile).
  ColorSource colors;
  bool running = false;
};

}  // namespace morvane

#endif  // MORVANE_CORE_ENGINE_H_
