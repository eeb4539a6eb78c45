#include "base/encoding.h"

#include <cstdint>

namespace morvane {
namespace {

// Code points of the bytes 0x80 to 0x9F. The five bytes that Windows-1252
// leaves unassigned map to the control characters of the same value, so
// every byte has a character and every text survives a round trip.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

// The Windows-1252 byte of `code_point`, or -1 when it has none.
int ByteOf(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<int>(code_point);
  }
  for (int i = 0; i < 32; ++i) {
    if (kHighControls[i] == code_point) return 0x80 + i;
  }
  return -1;
}

void AppendUtf8(char32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // Every character of the table lies below U+10000.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

struct Decoded {
  char32_t code_point = 0;
  int length = 0;  // 0 when the bytes at the position are not valid UTF-8
};

// Decodes the character at `pos`. Overlong forms, surrogates, code points
// beyond U+10FFFF and cut sequences are invalid.
Decoded DecodeAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  int length;
  char32_t code_point;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {};
  }
  if (text.size() - pos < static_cast<std::size_t>(length)) return {};
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  if (code_point < minimum || code_point > 0x10FFFF) return {};
  if (code_point >= 0xD800 && code_point <= 0xDFFF) return {};
  return {code_point, length};
}

// The number of ASCII bytes from `pos` on.
std::size_t AsciiRun(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
  return end - pos;
}

void AppendEscaped(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // ASCII, most of every path, is the same in both and goes in runs.
    const std::size_t run = AsciiRun(text, pos);
    out.append(text, pos, run);
    pos += run;
    if (pos < text.size()) AppendUtf8(CodePointOf(static_cast<unsigned char>(text[pos++])), out);
  }
  return out;
}

std::optional<std::string> Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t run = AsciiRun(text, pos);
    out.append(text, pos, run);
    pos += run;
    if (pos == text.size()) break;
    const Decoded decoded = DecodeAt(text, pos);
    if (decoded.length == 0) return std::nullopt;
    const int byte = ByteOf(decoded.code_point);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
    pos += decoded.length;
  }
  return out;
}

std::string PrintableCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    const int byte = decoded.length == 0 ? -1 : ByteOf(decoded.code_point);
    if (byte >= 0) {
      out += static_cast<char>(byte);
      pos += decoded.length;
      continue;
    }
    // A character without a Windows-1252 byte shows all its bytes escaped.
    const std::size_t end = pos + (decoded.length == 0 ? 1 : decoded.length);
    for (; pos < end; ++pos) AppendEscaped(static_cast<unsigned char>(text[pos]), out);
  }
  return out;
}

std::string InEncoding(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::kUtf8) return Cp1252ToUtf8(text);
  return std::string(text);
}

std::string ShownAsUtf8(std::string_view text, TextEncoding encoding) {
  if (encoding == TextEncoding::kWindows1252) return Cp1252ToUtf8(text);
  return std::string(text);
}

Utf8Scan ScanUtf8(std::string_view text) {
  Utf8Scan scan;
  for (std::size_t pos = AsciiRun(text, 0); pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    if (decoded.length == 0) {
      scan.valid = false;
      return scan;
    }
    scan.multibyte = true;
    pos += decoded.length;
    pos += AsciiRun(text, pos);
  }
  return scan;
}

std::string EscapeInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = DecodeAt(text, pos);
    if (decoded.length == 0) {
      AppendEscaped(static_cast<unsigned char>(text[pos++]), out);
    } else {
      out.append(text, pos, decoded.length);
      pos += decoded.length;
    }
  }
  return out;
}

void DropByteOrderMark(std::string& line) {
  if (line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
}

}  // namespace morvane
