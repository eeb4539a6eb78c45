// The examples of docs/templates.md, run. The document writes each example
// as fenced blocks whose first word says what they hold:
//   ```mvf               the project file (a default one when there is none)
//   ```template PATH     a template, PATH below the project's directory
//   ```include PATH      any other file of the project, such as an include
//   ```page PATH         a page the run writes, PATH below the target's mirror
//   ```map1.inc, ```map2.inc   a site map the run writes
//   ```error             the error that ends the run, as the programs show it
// The blocks that set an example up come first; the first result block runs
// it, and every result block is compared byte for byte with what the run
// wrote. Lines end with CR LF, as the program writes them.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "core/engine.h"
#include "platform/memory_platform.h"
#include "run/generation_run.h"
#include "tests/engine_fixture.h"
#include "tests/recording_front_end.h"

namespace morvane {
namespace {

struct Block {
  std::string kind;
  std::string argument;
  std::string text;  // its lines, each ended with CR LF
  int line = 0;      // where it begins in the document
};

std::vector<Block> ReadBlocks(const std::string& path) {
  std::ifstream in(path);
  std::vector<Block> blocks;
  std::string line;
  int number = 0;
  bool inside = false;
  Block block;
  while (std::getline(in, line)) {
    ++number;
    if (!line.starts_with("```")) {
      if (inside) block.text += line + "\r\n";
      continue;
    }
    if (inside) {
      blocks.push_back(block);
      inside = false;
      continue;
    }
    std::istringstream info(line.substr(3));
    block = Block{};
    info >> block.kind >> block.argument;
    block.line = number;
    inside = true;
  }
  return blocks;
}

bool IsSetUp(const std::string& kind) {
  return kind == "mvf" || kind == "template" || kind == "include";
}

bool IsResult(const std::string& kind) {
  return kind == "page" || kind == "map1.inc" || kind == "map2.inc" || kind == "error";
}

// One example: a project in /site of an in-memory file system, built into
// /www, "now" pinned as in every engine test.
class Example {
 public:
  Example() {
    fs_.SetEnvironment("SOURCE_DATE_EPOCH", testing::kEpoch);
    fs_.AddDirectory("/www");
    ui_.project_path = "/site/site.mvf";
    project_ = "CIB    ../www\r\nENC    utf-8\r\nLAN    fr:_fr\r\nLAN    en:_en\r\nTRT    .htm\r\n";
  }

  void Add(const Block& block) {
    if (block.kind == "mvf") project_ = block.text;
    if (block.kind == "template" || block.kind == "include") {
      fs_.AddFile("/site/" + block.argument, block.text);
    }
  }

  // The run's outcome that `block` shows.
  std::string Result(const Block& block) {
    if (!ran_) {
      fs_.AddFile("/site/site.mvf", project_);
      try {
        GenerateSite(engine_);
      } catch (const RunError& error) {
        error_ = WithFullStop(error.what()) + "\r\n";
      }
      ran_ = true;
    }
    if (block.kind == "error") return error_;
    const std::string path =
        block.kind == "page" ? "/www/site/" + block.argument : "/site/" + block.kind;
    return fs_.ReadFile(path).value_or("<missing>");
  }

 private:
  MemoryPlatform fs_;
  testing::RecordingFrontEnd ui_;
  Engine engine_{fs_, ui_};
  std::string project_;
  std::string error_;
  bool ran_ = false;
};

TEST(DocsExamples, TemplatesDocumentShowsWhatRunsGive) {
  const std::vector<Block> blocks = ReadBlocks(MORVANE_SOURCE_DIR "/docs/templates.md");
  int results = 0;
  auto example = std::make_unique<Example>();
  bool had_result = false;
  for (const Block& block : blocks) {
    if (IsSetUp(block.kind)) {
      // A block that sets something up after results begins a new example.
      if (had_result) example = std::make_unique<Example>();
      had_result = false;
      example->Add(block);
      continue;
    }
    if (!IsResult(block.kind)) continue;
    SCOPED_TRACE("docs/templates.md:" + std::to_string(block.line));
    EXPECT_EQ(example->Result(block), block.text);
    had_result = true;
    ++results;
  }
  EXPECT_GT(results, 15);
}

}  // namespace
}  // namespace morvane
