#ifndef MORVANE_TESTS_ENGINE_FIXTURE_H_
#define MORVANE_TESTS_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include "base/errors.h"
#include "core/engine.h"
#include "platform/posix_platform.h"
#include "run/generation_run.h"
#include "tests/recording_front_end.h"
#include "tests/temp_dir.h"

namespace morvane::testing {

// 2023-11-14 22:13:20 UTC, the "now" of every engine test.
inline constexpr char kEpoch[] = "1700000000";
inline constexpr char kToday[] = "11/14/23";

// The real engine on a fresh temporary directory, with a recording front
// end, "now" pinned by SOURCE_DATE_EPOCH and dates in UTC and the C locale.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~EngineTest() override { unsetenv("SOURCE_DATE_EPOCH"); }

  // Lines joined with CR LF, the last one ended too.
  static std::string Lines(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
  }

  // Writes the project file `relative` and points the front end at it.
  std::string WriteProject(std::initializer_list<std::string> lines,
                           const std::string& relative = "site/site.mvf") {
    ui_.project_path = tmp_.Write(relative, Lines(lines));
    return ui_.project_path;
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

  TempDir tmp_;
  PosixPlatform fs_;
  RecordingFrontEnd ui_;
  Engine engine_{fs_, ui_};
  std::string last_location_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_ENGINE_FIXTURE_H_
