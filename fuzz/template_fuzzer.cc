// Whole runs of the engine on a small site whose project file, template and
// include file come from the fuzzer. The input is cut at its first two NUL
// bytes: project lines, template, include file. The project lines follow a
// fixed head (target, information file, languages, include entries, map
// depth), which they may override. The site lies in a directory of this
// process, and the engine cannot reach anything outside it. The fuzzer's
// INF lines are made comments: the information file stays in the target,
// but a CIB line may make the source tree the target, and a file written
// there is then no fault of the engine.
//
// Every run must end, or stop with the engine's own error; afterwards the
// source files are as they were written (only map1.inc and map2.inc are
// new), no temporary file is left anywhere, and the engine holds no file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "core/engine.h"
#include "fuzz/fuzz_support.h"
#include "io/temporary_file.h"
#include "run/generation_run.h"
#include "tests/recording_front_end.h"

namespace {

namespace fs = std::filesystem;
using morvane::fuzz::Expect;

constexpr char kProjectHead[] =
    "CIB    ../www\r\n"
    "INF    journal.txt\r\n"
    "TRT    .htm\r\n"
    "SKP    .inc\r\n"
    "LAN    fr:_fr\r\n"
    "LAN    EN:_en\r\n"
    "INC    MENU=menu.inc\r\n"
    "INC    MAP1=map1.inc\r\n"
    "MAP    2\r\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The next part of the input, up to a NUL byte or the end.
std::string_view NextPart(std::string_view& rest) {
  const std::size_t nul = rest.find('\0');
  const std::string_view part = rest.substr(0, nul);
  rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
  return part;
}

// The project lines with every INF line made a comment.
std::string TamedProject(std::string_view lines) {
  std::string project(lines);
  for (std::size_t start = 0; start < project.size();) {
    std::size_t end = project.find_first_of("\r\n", start);
    if (end == std::string::npos) end = project.size();
    if (std::string_view(project).substr(start, end - start).starts_with("INF")) {
      project[start] = '#';
    }
    start = end + 1;
  }
  return project;
}

int Setup() {
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  setenv("TZ", "UTC", 1);
  setenv("LC_ALL", "C", 1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return Setup(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view project_lines = NextPart(rest);
  const std::string_view template_text = NextPart(rest);
  const std::string_view include_text = NextPart(rest);

  const fs::path dir = morvane::fuzz::ProcessDir("template");
  std::error_code ignored;
  fs::remove_all(dir / "site", ignored);
  fs::remove_all(dir / "www", ignored);
  // The target exists, so the information file can be made in it.
  fs::create_directory(dir / "www");
  // The same template at the root and two levels down, so the site map
  // opens and closes lists, and a file that is copied.
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"site/site.mvf", kProjectHead + TamedProject(project_lines)},
      {"site/index123.htm", std::string(template_text)},
      {"site/a/b/page456.htm", std::string(template_text)},
      {"site/menu.inc", std::string(include_text)},
      {"site/style.css", "body {}\r\n"},
  };
  for (const auto& [name, bytes] : sources) WriteFile(dir / name, bytes);

  morvane::fuzz::JailedPlatform platform(dir.string());
  morvane::testing::RecordingFrontEnd ui;
  ui.project_path = (dir / "site/site.mvf").string();
  morvane::Engine engine(platform, ui);
  try {
    morvane::GenerateSite(engine);
  } catch (const morvane::RunError& error) {
    Expect(error.what()[0] != '\0', "an error without a text");
  }

  Expect(!engine.running, "the run did not wind up");
  Expect(!engine.state.map1_file && !engine.state.map2_file, "a map file is still open");
  for (const morvane::Language& language : engine.state.languages) {
    Expect(!language.out_file, "a page is still open");
  }
  for (const auto& [name, bytes] : sources) {
    Expect(ReadFile(dir / name) == bytes, "a source file was changed");
  }
  // Only the exact form of a temporary name counts: a project may well name
  // a target that holds ".morvane-".
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    Expect(entry.is_directory() || !morvane::IsTemporaryName(entry.path().filename().string()),
           "a temporary file was left behind");
  }
  return 0;
}
