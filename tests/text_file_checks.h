#ifndef MORVANE_TESTS_TEXT_FILE_CHECKS_H_
#define MORVANE_TESTS_TEXT_FILE_CHECKS_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "io/line_reader.h"
#include "io/text_files.h"

namespace morvane::testing {

// The lines of `path`, read through `files`, checking the line numbers.
inline std::vector<std::string> ReadLines(TextFiles& files, const std::string& path) {
  std::unique_ptr<LineReader> reader = files.OpenRead(path);
  std::vector<std::string> lines;
  std::string line;
  while (reader->ReadLine(line)) {
    lines.push_back(line);
    EXPECT_EQ(reader->line_number(), static_cast<int>(lines.size()));
  }
  EXPECT_FALSE(reader->ReadLine(line));
  return lines;
}

// Writes `lines` to `path` through `files` and closes it.
inline void WriteLines(TextFiles& files, const std::string& path, WriteMode mode,
                       const std::vector<std::string>& lines) {
  std::unique_ptr<LineWriter> writer = files.OpenWrite(path, mode);
  for (const std::string& line : lines) writer->WriteLine(line);
  writer->Close();
}

// What a call threw, or "<nothing>".
template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const RunError& error) {
    return error.what();
  }
  return "<nothing>";
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_TEXT_FILE_CHECKS_H_
