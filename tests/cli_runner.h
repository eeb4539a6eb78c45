#ifndef MORVANE_TESTS_CLI_RUNNER_H_
#define MORVANE_TESTS_CLI_RUNNER_H_

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/temp_dir.h"

namespace morvane::testing {

// What a run of the console program gave.
struct CliResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `cd dir && env ENV morvane-cli ARGS` with no standard input, its two
// streams kept in files of `capture` while it runs.
inline CliResult RunCli(const std::string& dir, const std::string& env, const std::string& args,
                        TempDir& capture) {
  const std::string command = "cd '" + dir + "' && env " + env + " '" MORVANE_CLI_PATH "' " +
                              args + " >'" + capture.path() + "/.out' 2>'" + capture.path() +
                              "/.err' </dev/null";
  CliResult result;
  const int raw = std::system(command.c_str());
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = capture.Read(".out");
  result.err = capture.Read(".err");
  return result;
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_CLI_RUNNER_H_
