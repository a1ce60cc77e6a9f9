/*
 * Checks the key name table and the parsing of input scripts, using expected codes and messages
 * written out in full. A changed code or error text therefore has to be changed here too.
 */
#include "shell/input_script.h"

#include <gtest/gtest.h>

namespace kr::shell {
namespace {

TEST(KeyCode, NamesToCodes) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Enter", 13},       {"Esc", 27},          {"Tab", 9},         {"Backspace", 8},
      {"Home", 528},       {"Up", 529},          {"PgUp", 530},      {"Left", 531},
      {"Right", 533},      {"End", 534},         {"Down", 535},      {"PgDn", 536},
      {"Ins", 537},        {"Del", 538},         {"F1", 550},        {"F10", 559},
      {"Ctrl+F1", 1550},   {"Shift+F2", 1651},   {"Ctrl+Left", 542}, {"Ctrl+PgDn", 547},
      {"Ctrl+Enter", 513}, {"Shift+Tab", 65295}, {"Ctrl+A", 1},      {"ctrl+z", 26},
      {"enter", 13},
  };
  for (const Case& c : cases) {
    // Stops the test at an unknown name, because the next line dereferences the optional.
    ASSERT_TRUE(KeyCode(c.name).has_value()) << c.name;
    EXPECT_EQ(*KeyCode(c.name), c.code) << c.name;
  }
  // F11 and F0 lie outside 1 to 10, Ctrl+Ins and Shift+Up have no such code, and Space is not in
  // the table.
  for (const char* bad : {"F11", "F0", "Ctrl+Ins", "Shift+Up", "Space", ""})
    EXPECT_FALSE(KeyCode(bad).has_value()) << bad;
}

TEST(InputScript, KeysAndAnswersAreSeparateQueues) {
  Result<InputScript> s = InputScript::Parse(
      "# a comment\n"
      "answer Retry\n"
      "type ab c\n"
      "key F1\n"
      "\n"
      "answer ignore\r\n");
  ASSERT_TRUE(s.ok()) << s.status().ToString();
  // The blank inside "ab c" is a key of its own, and F1 is 112 + 438 = 550. The keys come out
  // first although an answer stands before them in the text.
  for (int want : {int{'a'}, int{'b'}, int{' '}, int{'c'}, 550}) EXPECT_EQ(s->NextKey(), want);
  EXPECT_FALSE(s->NextKey().has_value());
  EXPECT_EQ(s->NextAnswer(), interp::Button::kRetry);
  EXPECT_EQ(s->NextAnswer(), interp::Button::kIgnore);
  EXPECT_FALSE(s->NextAnswer().has_value());
}

TEST(InputScript, BadLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* context;
  } cases[] = {
      {"key Nope\n", "1: unknown key 'Nope'"},
      {"type x\nanswer Maybe\n", "2: unknown button 'Maybe'"},
      {"\n\npress A\n", "3: unknown event 'press' (type, key, answer or poll)"},
  };
  for (const Case& c : cases) {
    Result<InputScript> s = InputScript::Parse(c.text);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().context(), c.context);
  }
}

}  // namespace
}  // namespace kr::shell
