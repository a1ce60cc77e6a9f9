// Conversions between the system's code pages and Qt's Unicode strings.
#include "platform/qt/text_edge.h"

#include <QtCore/QList>
#include <array>
#include <unordered_map>

#include "base/code_page.h"

namespace kr::qt {
namespace {

// The Unicode character of every ANSI byte, from the code-page module's
// chart (so both agree on every byte).
const std::array<char16_t, 256>& AnsiChart() {
  static const std::array<char16_t, 256> chart = [] {
    std::array<char16_t, 256> c{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString s = QString::fromUtf8(Cp1252ToUtf8(std::string_view(&byte, 1)));
      // A byte that does not convert to exactly one UTF-16 unit is entered as '?', so every slot
      // of the chart holds a usable character.
      c[b] = s.size() == 1 ? s.at(0).unicode() : u'?';
    }
    return c;
  }();
  return chart;
}

const std::unordered_map<char32_t, std::uint8_t>& AnsiReverse() {
  static const std::unordered_map<char32_t, std::uint8_t> reverse = [] {
    std::unordered_map<char32_t, std::uint8_t> r;
    // emplace keeps the first entry for a character, so the lowest byte wins when several share
    // one: '?' stays 0x3F even if a later byte fell back to '?' in the chart.
    for (int b = 0; b < 256; ++b) r.emplace(AnsiChart()[b], static_cast<std::uint8_t>(b));
    return r;
  }();
  return reverse;
}

// Must be asked before the chart is read, because the chart has an entry for these bytes too and
// cannot tell them apart from drawable ones.
bool IsAnsiControl(std::uint8_t b) {
  return b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// What DOS showed for the OEM control bytes.
constexpr std::array<char16_t, 32> kOemLow = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

}  // namespace

char16_t AnsiGlyphChar(std::uint8_t byte) {
  return IsAnsiControl(byte) ? u'\0' : AnsiChart()[byte];
}

char16_t OemGlyphChar(std::uint8_t byte) {
  if (byte < 0x20) return kOemLow[byte];
  if (byte == 0x7F) return 0x2302;  // the house
  const char b = static_cast<char>(byte);
  const QString s = QString::fromUtf8(Cp437ToUtf8(std::string_view(&b, 1)));
  // Only 0x20 to 0x7E and 0x80 to 0xFF get this far; U+0000 is the answer when the conversion does
  // not give a single UTF-16 unit.
  return s.size() == 1 ? s.at(0).unicode() : u'\0';
}

QString AnsiToQString(std::string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    // Only a CR directly before an LF is dropped, so "a\r\nb" gives three characters, while a lone
    // CR, or one at the very end, is kept.
    if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.append(QChar(AnsiChart()[b]));
  }
  return out;
}

// The answer 0 is ambiguous, as it stands for U+0000 itself and for a missing character; a caller
// that cares must look at c as well.
std::uint8_t AnsiByteOf(char32_t c) {
  if (c == 0) return 0;
  const auto it = AnsiReverse().find(c);
  return it == AnsiReverse().end() ? 0 : it->second;
}

std::string QStringToAnsi(const QString& text) {
  std::string out;
  // Working on whole code points makes a surrogate pair one character, which then gives one '?'
  // and not two.
  const QList<uint> chars = text.toUcs4();
  for (qsizetype i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    // The LF that follows writes both bytes, so an existing CR LF does not grow a second CR.
    if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') continue;
    if (c == '\n') {
      out += "\r\n";
      continue;
    }
    const std::uint8_t b = AnsiByteOf(c);
    out.push_back(b == 0 && c != 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace kr::qt
