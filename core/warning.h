#ifndef MORVANE_CORE_WARNING_H_
#define MORVANE_CORE_WARNING_H_

#include <string>

namespace morvane {

// A remark about a file of the project. It changes nothing in a run: what the
// run does, writes and logs is the same with it or without it.
struct Warning {
  std::string file;  // the file's path, in the engine's text
  int line = 0;      // the line it concerns, from 1; 0 for the file as a whole
  std::string text;  // what the remark says, in the engine's text
  bool operator==(const Warning&) const = default;
};

}  // namespace morvane

#endif  // MORVANE_CORE_WARNING_H_
