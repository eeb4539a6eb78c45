#ifndef MORVANE_TESTS_MEMORY_ENGINE_FIXTURE_H_
#define MORVANE_TESTS_MEMORY_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/engine.h"
#include "io/temporary_file.h"
#include "platform/faulty_platform.h"
#include "platform/memory_platform.h"
#include "run/generation_run.h"
#include "tests/engine_fixture.h"
#include "tests/recording_front_end.h"

namespace morvane::testing {

// The engine on the in-memory platform, behind a FaultyPlatform that fails
// on request, with a recording front end and "now" pinned. Files live below
// /tmp/t; they are given and read by paths relative to it.
class MemoryEngineTest : public ::testing::Test {
 protected:
  MemoryEngineTest() {
    memory_.SetEnvironment("SOURCE_DATE_EPOCH", kEpoch);
    memory_.AddDirectory(kRoot);
  }

  static constexpr char kRoot[] = "/tmp/t";

  // The engine's path of `relative`.
  static std::string At(const std::string& relative) { return std::string(kRoot) + "/" + relative; }

  // Writes `bytes` to `relative`, making its directories; returns its path.
  std::string Write(const std::string& relative, const std::string& bytes) {
    memory_.AddFile(At(relative), bytes);
    return At(relative);
  }
  // The bytes of `relative`, or "<missing>".
  std::string Read(const std::string& relative) const {
    return memory_.ReadFile(At(relative)).value_or("<missing>");
  }
  bool Exists(const std::string& relative) { return memory_.Status(At(relative)).has_value(); }

  // Every entry below `relative` (see MemoryPlatform::Tree), less the paths
  // in `leave_out`.
  std::map<std::string, std::string> Tree(const std::string& relative,
                                          const std::vector<std::string>& leave_out = {
                                              "map1.inc", "map2.inc"}) const {
    std::map<std::string, std::string> tree = memory_.Tree(At(relative));
    for (const std::string& name : leave_out) tree.erase(name);
    return tree;
  }

  // Paths of the temporary files that pages and copies are written to
  // before they take their place.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    for (const auto& [path, value] : memory_.Tree(kRoot)) {
      const std::size_t slash = path.rfind('/');
      const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
      if (value != "<dir>" && IsTemporaryName(name)) found.push_back(path);
    }
    return found;
  }

  // Makes one run; returns the error's text, or "" when the run reached its end.
  std::string Run() {
    try {
      GenerateSite(engine_);
      return "";
    } catch (const RunError& error) {
      last_location_ = error.location();
      return error.what();
    }
  }

  MemoryPlatform memory_;
  FaultyPlatform faulty_{memory_};
  RecordingFrontEnd ui_;
  Engine engine_{faulty_, ui_};
  std::string last_location_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_MEMORY_ENGINE_FIXTURE_H_
