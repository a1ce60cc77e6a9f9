// Text at the Qt edge: the system's bytes (ANSI, or OEM for the OEM font)
// become Unicode only here, where glyphs are drawn and the clipboard is read
// or written.
#ifndef KR_PLATFORM_QT_TEXT_EDGE_H_
#define KR_PLATFORM_QT_TEXT_EDGE_H_

#include <QtCore/QString>
#include <cstdint>
#include <string>
#include <string_view>

namespace kr::qt {

// The character a byte is drawn as. ANSI control bytes (and the five
// unassigned ones) have no character: they come back as U+0000 and are drawn
// as the font's missing-glyph box. The OEM page draws its control bytes as
// the symbols DOS screens showed (faces, card suits, arrows).
char16_t AnsiGlyphChar(std::uint8_t byte);
char16_t OemGlyphChar(std::uint8_t byte);

// ANSI text as Unicode, and back; a character the ANSI page lacks becomes
// '?'. Line ends are converted too: LF outside, CR LF inside.
QString AnsiToQString(std::string_view text);
std::string QStringToAnsi(const QString& text);

// One character (as typed) in the ANSI page; 0 when the page lacks it.
std::uint8_t AnsiByteOf(char32_t c);

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_TEXT_EDGE_H_
