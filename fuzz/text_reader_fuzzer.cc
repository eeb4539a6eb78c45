// The text reader on real files, against a plainly written model of the line
// rules: a line ends at CR LF, at CR or at a lone LF; a byte 0x1A ends the
// file, the text before it on its line still making a line. The lines read
// are then written with the text writer and read back unchanged.
//
// The reader works in blocks of 64 KiB; a first byte whose three low bits
// are set puts the rest of the input just before a block boundary (at most
// 31 bytes before it, by the byte's high bits), so line ends cut in two by
// the boundary are tried too. Only one input in eight pays for the padding.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "io/text_files.h"
#include "platform/posix_platform.h"

namespace {

using morvane::fuzz::Expect;

constexpr std::size_t kBlock = 64 * 1024;

std::vector<std::string> ModelLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun and is not ended yet
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1A') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    line += c;
    open = true;
  }
  if (open) lines.push_back(line);
  return lines;
}

std::vector<std::string> ReadAll(morvane::TextFiles& files, const std::string& path) {
  std::vector<std::string> lines;
  auto reader = files.OpenRead(path);
  std::string line;
  while (reader->ReadLine(line)) {
    lines.push_back(line);
    Expect(reader->line_number() == static_cast<int>(lines.size()), "wrong line number");
  }
  Expect(!reader->ReadLine(line), "a line after the end");
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty() && (bytes[0] & 7) == 7) {
    const std::size_t before_boundary = static_cast<unsigned char>(bytes[0]) >> 3;
    bytes.insert(0, kBlock - 1 - before_boundary, 'a');
  }
  const std::string path = morvane::fuzz::ProcessDir("reader") + "/input.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  morvane::PosixPlatform platform;
  morvane::TextFiles files(platform);
  const std::vector<std::string> lines = ReadAll(files, path);
  Expect(lines == ModelLines(bytes), "lines differ from the model");

  const std::string copy = morvane::fuzz::ProcessDir("reader") + "/copy.txt";
  auto writer = files.OpenWrite(copy, morvane::WriteMode::kCreate);
  for (const std::string& line : lines) writer->WriteLine(line);
  writer->Close();
  Expect(ReadAll(files, copy) == lines, "written lines read back differently");
  return 0;
}
