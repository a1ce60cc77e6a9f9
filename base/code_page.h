// Code pages: conversion between Windows ANSI (cp1252), the system's text
// encoding, and IBM PC OEM (cp437), the encoding of DOS-era data; and the
// conversions to UTF-8 used where text leaves the system (screen dumps, echo).
//
// Bytes 0x00-0x7F are ASCII in both pages and convert to themselves, with one
// exception in the OEM-to-ANSI direction: OEM 0x14 and 0x15 are where DOS keeps
// the pilcrow and the section sign, so they become ANSI 0xB6 and 0xA7 (and
// those two convert back to 0x14 and 0x15).
//
// A character that exists in both pages converts to itself and round-trips.
// A character without a counterpart becomes its closest look-alike, by these
// rules, applied in order:
//   1. a letter with a diacritic the other page lacks loses the diacritic and
//      keeps its case (A-grave -> A, o-slash -> o, S-caron -> S);
//   2. typographic punctuation becomes its plain ASCII form (curly quotes ->
//      straight quotes, dashes -> '-', ellipsis -> '.', daggers -> '+');
//   3. other symbols become the ASCII character they look like (copyright ->
//      'c', multiplication sign -> 'x', infinity -> '8'), Greek letters become
//      the Latin letter they are written with (pi -> 'p', Sigma -> 'S');
//   4. box-drawing characters become '+' (corners and junctions), '-' or '='
//      (horizontal lines) and '|' (vertical lines); shades and blocks '#';
//   5. what has no look-alike at all (three-quarters, the five unassigned
//      cp1252 bytes) becomes '?'.
// No rule produces a control byte.
#ifndef KR_BASE_CODE_PAGE_H_
#define KR_BASE_CODE_PAGE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kr {

// One byte of ANSI text as OEM, and one byte of OEM text as ANSI.
std::uint8_t AnsiToOem(std::uint8_t ansi);
std::uint8_t OemToAnsi(std::uint8_t oem);

// Convert a whole buffer in place.
void AnsiToOemInPlace(std::span<std::uint8_t> text);
void AnsiToOemInPlace(std::span<char> text);
void OemToAnsiInPlace(std::span<std::uint8_t> text);
void OemToAnsiInPlace(std::span<char> text);

// UTF-8 forms of cp1252 and cp437 text. Control bytes (0x00-0x1F, 0x7F) stay
// control characters in both; the unassigned cp1252 bytes 0x81, 0x8D, 0x8F,
// 0x90 and 0x9D become the C1 controls of the same value.
std::string Cp1252ToUtf8(std::string_view text);
std::string Cp437ToUtf8(std::string_view text);

}  // namespace kr

#endif  // KR_BASE_CODE_PAGE_H_
