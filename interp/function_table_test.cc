/*
 * Checks the built-in function layer from three sides. The first tests compare the static
 * descriptors and the keyword search with known rows. The next ones push arguments, then a count
 * where the descriptor has optional arguments, and go through Machine::CallBuiltin to see what a
 * handler gets, what stays on the stack and which error is raised. The last ones call the Take and
 * Give helpers directly, without a function call around them. The call and helper tests share one
 * fixture, whose machine, stack and recording front end are built anew for each test.
 */
#include "interp/function_table.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "base/run_error.h"
#include "db/file_table.h"
#include "interp/machine.h"
#include "platform/memory_file_system.h"

namespace kr::interp {
namespace {

// Splits at the commas: "RTRIM,TRIM" gives "RTRIM", then drops six characters and gives "TRIM". A
// row without names gives an empty list. The results are views into the row's own text, not
// copies.
std::vector<std::string_view> Keywords(const FunctionInfo& f) {
  std::vector<std::string_view> out;
  std::string_view rest = f.names;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    out.push_back(rest.substr(0, comma));
    // Without this exit the loop would not end: npos + 1 wraps to 0, so nothing would be removed
    // from `rest`.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

TEST(FunctionDescriptors, KeywordsAreUniqueAndThereAre294) {
  // The macro compiler's function keyword table has 301 entries: the function
  // keywords and AND, OR, NOT, TRUE, FALSE, IN and NOTE.
  std::set<std::string_view> seen;
  int count = 0;
  // The loop variable must stay a reference, because the search result is compared below by
  // address with the table's own row.
  for (const FunctionInfo& f : kFunctions) {
    for (std::string_view k : Keywords(f)) {
      // insert() reports false in `second` for a keyword already in the set, so a keyword shared
      // by two rows fails here and is named in the message.
      EXPECT_TRUE(seen.insert(k).second) << k;
      EXPECT_EQ(FindFunction(k), &f) << k;
      ++count;
    }
  }
  EXPECT_EQ(count, 301 - 7);
}

// The index selects the row, while the number is what a call is compiled to. They differ for ASC,
// whose row 160 carries number 90 and so shares the function of CTOA and RANK. Rows with empty
// names have no keyword to be found by.
TEST(FunctionDescriptors, SampleRows) {
  struct Case {
    std::uint16_t index;
    std::uint16_t number;
    std::string_view names;
    int required, optional;
    ResultClass result;
  } cases[] = {
      {0, 0, "UPPER", 1, 0, ResultClass::kCharacter},
      {1, 1, "RTRIM,TRIM", 1, 0, ResultClass::kCharacter},
      {4, 4, "SUBSTR", 2, 1, ResultClass::kCharacter},
      {11, 11, "TYPE", 1, 0, ResultClass::kCharacter},
      {15, 15, "IIF", 3, 0, ResultClass::kAny},
      {26, 26, "CENTER", 2, 3, ResultClass::kCharacter},
      {64, 64, "EMPTY", 1, 0, ResultClass::kLogical},
      {67, 67, "ACOPY", 2, 3, ResultClass::kNumeric},
      {69, 69, "RELOCK,RLOCK", 0, 10, ResultClass::kLogical},
      {84, 84, "", 0, 1, ResultClass::kNumeric},
      {90, 90, "CTOA,RANK", 1, 0, ResultClass::kNumeric},
      {148, 148, "IIFN", 3, 0, ResultClass::kNumeric},
      {160, 90, "ASC", 1, 0, ResultClass::kNumeric},
      {162, 162, "", 0, 0, ResultClass::kLogical},
      {189, 189, "SINT86", 1, 6, ResultClass::kCharacter},
      {193, 193, "GETSTRUCT", 0, 20, ResultClass::kAny},
      {206, 206, "", 0, 20, ResultClass::kAny},
      {214, 214, "RRECTANGLE", 6, 2, ResultClass::kLogical},
      {245, 245, "TODATE", 1, 0, ResultClass::kNumeric},
      {252, 252, "MAKERECTANGLE", 4, 0, ResultClass::kDate},
      {267, 267, "FILEEDIT", 6, 0, ResultClass::kLogical},
      {281, 281, "DLLSTRING", 2, 20, ResultClass::kCharacter},
      {291, 291, "TEXTHEIGHT,TEXTWIDTH", 3, 0, ResultClass::kNumeric},
      {292, 291, "", 3, 0, ResultClass::kNumeric},
      {297, 297, "STORETEXT", 1, 0, ResultClass::kLogical},
  };
  for (const Case& c : cases) {
    const FunctionInfo& f = Descriptor(c.index);
    EXPECT_EQ(f.number, c.number) << c.index;
    EXPECT_EQ(f.names, c.names) << c.index;
    EXPECT_EQ(f.required, c.required) << c.index;
    EXPECT_EQ(f.optional, c.optional) << c.index;
    EXPECT_EQ(f.result, c.result) << c.index;
  }
}

TEST(FunctionDescriptors, OnlyAscAndNumber292CompileToAnotherNumber) {
  for (const FunctionInfo& f : kFunctions) {
    // The two exceptions are pinned by the sample rows instead: 160 carries 90 and 292 carries
    // 291.
    if (f.index == 160 || f.index == 292) continue;
    EXPECT_EQ(f.number, f.index);
  }
}

// A mere beginning of a keyword, another letter case and the empty text must all fail. The last
// matters because several rows have empty names and must not be matched by it.
TEST(FunctionDescriptors, FindFunctionIsExact) {
  EXPECT_EQ(FindFunction("TRIM")->index, 1);
  EXPECT_EQ(FindFunction("ASC")->number, 90);
  EXPECT_EQ(FindFunction("TEXTWIDTH")->index, 291);
  EXPECT_EQ(FindFunction("TRI"), nullptr);
  EXPECT_EQ(FindFunction("trim"), nullptr);
  EXPECT_EQ(FindFunction(""), nullptr);
}

// Collects text, beeps and key waits in one string, so a test can check their order as well as
// their content. Nothing here blocks: a key wait is answered at once and an error choice with
// kAbort.
class Frontend_ : public Frontend {
 public:
  void WriteConsole(std::string_view text) override { console += text; }
  void ClearConsole() override {}
  void Beep() override { console += "<beep>"; }
  int WaitKey() override {
    console += "<key>";
    return 13;
  }
  Button ErrorChoice(std::string_view, std::string_view) override { return Button::kAbort; }
  void ErrorBox(std::string_view, std::string_view) override {}
  std::string console;
};

// What the test handler at number 4 (2 required, 1 optional) was given.
int g_seen_count = -1;
// Takes its arguments off before pushing, so exactly one value remains for the call. That value is
// the count, which lets a test check it both on the stack and in the global.
void CountingHandler(Machine& m, const Args& args) {
  g_seen_count = args.count;
  DropArguments(m, args);
  m.stack.PushInteger(static_cast<std::int16_t>(args.count));
}
// Number 0 (1 required): leaves its argument and pushes another value.
void UnbalancedHandler(Machine& m, const Args&) { m.stack.PushInteger(1); }

// Builds a machine with two registered handlers. Number 4 takes 2 to 3 arguments and is used for
// the count rules; number 0 breaks the one-result rule on purpose.
class FunctionCallTest : public ::testing::Test {
 protected:
  FunctionCallTest() : files_(fs_), m_(files_, frontend_, commands_) {
    static constexpr FunctionRow kRows[] = {{4, CountingHandler}, {0, UnbalancedHandler}};
    table_.Register(kRows);
    m_.functions = &table_;
  }

  // Turns the outcome of a call into a number: the RunError's code, or 0 when the call returned.
  // `pc` is null, as there is no p-code behind these calls; the arguments come from the stack
  // alone.
  int ErrorOf(std::uint16_t number) {
    try {
      const std::uint16_t* pc = nullptr;
      m_.CallBuiltin(number, pc);
    } catch (const RunError& e) {
      return e.code;
    }
    return 0;
  }

  // The order of these members matters: they are constructed from top to bottom, and the machine
  // comes last because it is built from the ones above it.
  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  Frontend_ frontend_;
  CommandTable commands_;
  FunctionTable table_;
  Machine m_;
};

TEST_F(FunctionCallTest, TheCountIsReadForOptionalArguments) {
  m_.stack.PushInteger(99);  // below the call: untouched
  m_.stack.PushString("text");
  m_.stack.PushInteger(1);
  m_.stack.PushInteger(2);  // the count
  EXPECT_EQ(ErrorOf(4), 0);
  EXPECT_EQ(g_seen_count, 2);
  // Four values went in; the count and its two arguments are gone and one result came back, so 99
  // and the result remain.
  ASSERT_EQ(m_.stack.depth(), 2);
  EXPECT_EQ(m_.stack.Pop().word, 2);
  EXPECT_EQ(m_.stack.Pop().word, 99);

  // The count is taken as an integer: numeric text and doubles do.
  m_.stack.PushString("a");
  m_.stack.PushInteger(1);
  m_.stack.PushInteger(5);
  m_.stack.PushString("3");
  EXPECT_EQ(ErrorOf(4), 0);
  EXPECT_EQ(g_seen_count, 3);
  m_.stack.Clear();
  m_.stack.PushString("a");
  m_.stack.PushInteger(1);
  // 2.9 is cut to 2, not rounded to 3. The expected counts run 2, 3, 2, so a value left in the
  // global by the call before would be noticed.
  m_.stack.PushNumeric(2.9);
  EXPECT_EQ(ErrorOf(4), 0);
  EXPECT_EQ(g_seen_count, 2);
}

// Number 4 takes 2 required and 1 optional argument, so counts below 2 give 104 and counts above 3
// give 77.
TEST_F(FunctionCallTest, CountsOutsideTheDescriptorAreRefused) {
  struct Case {
    std::int16_t count;
    int error;
  } cases[] = {{1, 104}, {0, 104}, {-1, 104}, {4, 77}, {32767, 77}};
  for (const Case& c : cases) {
    m_.stack.Clear();
    // Four values are there so that a count of 4 is refused by the descriptor and not for a short
    // stack. A count of 32767 must give 77 as well, so the range is checked before the depth.
    for (int i = 0; i < 4; ++i) m_.stack.PushInteger(7);
    m_.stack.PushInteger(c.count);
    EXPECT_EQ(ErrorOf(4), c.error) << c.count;
  }
  m_.stack.Clear();
  m_.stack.PushLogical(1);  // a count that is no number
  EXPECT_EQ(ErrorOf(4), 3);
}

TEST_F(FunctionCallTest, NoCountWithoutOptionalArguments) {
  // Number 11 is not registered: its one argument is dropped, the Integer
  // below it stays (it would have been read as a count).
  m_.stack.PushInteger(3);
  m_.stack.PushString("x");
  EXPECT_EQ(ErrorOf(11), err::kNotAvailable);
  ASSERT_EQ(m_.stack.depth(), 1);
  EXPECT_EQ(m_.stack.Pop().word, 3);
}

TEST_F(FunctionCallTest, UnregisteredNumbersDropTheirArgumentsAndRaise120) {
  m_.stack.PushInteger(8);
  m_.stack.PushString("x");
  m_.stack.PushInteger(1);  // number 5 takes 0 + 1: the count
  EXPECT_EQ(ErrorOf(5), err::kNotAvailable);
  ASSERT_EQ(m_.stack.depth(), 1);
  EXPECT_EQ(m_.stack.Pop().word, 8);
  // A machine without a table knows no function.
  m_.functions = nullptr;
  // Number 0 is registered in table_, but the machine no longer points there. The call must fail
  // and still take its argument off the stack.
  m_.stack.PushString("a");
  EXPECT_EQ(ErrorOf(0), err::kNotAvailable);
  EXPECT_EQ(m_.stack.depth(), 0);
}

TEST_F(FunctionCallTest, NumbersPastTheTableAreBadCode) {
  EXPECT_EQ(ErrorOf(298), err::kBadPcode);
  EXPECT_EQ(ErrorOf(0xFFFF), err::kBadPcode);
}

// The handler itself raises nothing. It leaves "a" and adds 1, so two values stand where one is
// due, and the error has to come from the check after it returns.
TEST_F(FunctionCallTest, AHandlerMustLeaveExactlyOneResult) {
  m_.stack.PushString("a");
  EXPECT_EQ(ErrorOf(0), err::kBadPcode);
}

TEST_F(FunctionCallTest, ReservedNumbersTrapAndTheExpressionGoesOn) {
  // The trap must work the same with and without a table. The cast gives both list elements one
  // type, which the braced list needs.
  for (FunctionTable* table : {&table_, static_cast<FunctionTable*>(nullptr)}) {
    m_.functions = table;
    frontend_.console.clear();
    m_.regs.line_number = 17;
    m_.stack.PushInteger(5);  // below the call: kept
    m_.stack.PushString("a");
    m_.stack.PushNumeric(2.5);
    m_.stack.PushInteger(2);
    EXPECT_EQ(ErrorOf(206), 0);
    EXPECT_EQ(frontend_.console,
              "\nOOps, in a no op!!, Line number is 17<beep>\nPress any key to continue...<key>");
    ASSERT_EQ(m_.stack.depth(), 2);
    // This refers to the popped slot itself, so it is read before anything new is pushed.
    Value& result = m_.stack.Pop();
    EXPECT_EQ(result.tag, Tag::kLogical);
    EXPECT_EQ(result.word, 0);
    EXPECT_EQ(m_.stack.Pop().word, 5);
  }
  // Every reserved number traps; none can be registered.
  for (std::uint16_t n : kReservedNumbers) {
    // The table does hand out a handler for a reserved number, yet registered() must deny it.
    EXPECT_EQ(table_.handler(n), &ReservedNumber) << n;
    EXPECT_FALSE(table_.registered(n));
    m_.stack.PushInteger(0);
    // The loop above left the machine without a table, so these calls trap without one. A count of
    // 0 is enough for each reserved number.
    EXPECT_EQ(ErrorOf(n), 0);
    m_.stack.Clear();
  }
  EXPECT_TRUE(table_.registered(4));
  EXPECT_FALSE(table_.registered(5));
}

TEST_F(FunctionCallTest, ReservedNumbersDiagnoseAShortStack) {
  m_.stack.PushInteger(3);  // three arguments claimed, none there
  EXPECT_EQ(ErrorOf(250), err::kBadPcode);
}

class TakeTest : public FunctionCallTest {};

TEST_F(TakeTest, NumbersAndTheirErrors) {
  struct Case {
    Value value;
    // A row passes in one of two ways: the number is returned and equals this, or error 3 is
    // raised and this is -999. Leading blanks and trailing letters are accepted, as in " -2.5x",
    // but a date text is refused although it starts with digits, and so is a Memo holding "12".
    double number;  // -999 marks error 3
  };
  auto text = [](const char* s) {
    Value v;
    v.tag = Tag::kCharacter;
    v.text = s;
    return v;
  };
  auto memo = [](const char* s) {
    Value v;
    v.tag = Tag::kMemo;
    v.text = s;
    return v;
  };
  Value logical;
  logical.tag = Tag::kLogical;
  logical.word = 1;
  Value date;
  date.tag = Tag::kDate;
  date.date = 5;
  const Case cases[] = {
      {text("12"), 12.0}, {text(""), 0.0},          {text("1E3"), 1000.0}, {text(" -2.5x"), -2.5},
      {text("A1"), -999}, {text("Y"), -999},        {memo("12"), -999},    {logical, -999},
      {date, -999},       {text("01/02/91"), -999},
  };
  for (const Case& c : cases) {
    m_.stack.Clear();
    m_.stack.Push(c.value);
    try {
      double d = TakeDouble(m_);
      EXPECT_EQ(d, c.number) << "[" << c.value.text << "]";
    } catch (const RunError& e) {
      EXPECT_EQ(c.number, -999) << "[" << c.value.text << "]";
      EXPECT_EQ(e.code, err::kNotANumber);
    }
  }
}

TEST_F(TakeTest, IntegersTruncateAndSaturate) {
  struct Case {
    double value;
    std::int16_t i16;
    std::int32_t i32;
  } cases[] = {
      {3.9, 3, 3},
      {-3.9, -3, -3},
      {70000.7, 32767, 70000},
      {-70000.7, -32768, -70000},
      {1e10, 32767, 2147483647},
      {-1e10, -32768, -2147483647 - 1},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
  };
  for (const Case& c : cases) {
    m_.stack.PushNumeric(c.value);
    EXPECT_EQ(TakeInteger(m_), c.i16) << c.value;
    // Pushed a second time because the take before removed the value.
    m_.stack.PushNumeric(c.value);
    EXPECT_EQ(TakeLong(m_), c.i32) << c.value;
  }
  m_.stack.PushInteger(-5);
  EXPECT_EQ(TakeLong(m_), -5);
  m_.stack.PushString("70000");
  EXPECT_EQ(TakeInteger(m_), 32767);
}

// `a` is the value pushed first and `b` the one on top. The integer members are checked only when
// both values are Integers; the doubles are filled in either case.
TEST_F(TakeTest, TwoNumbersAreDoublesWhenEitherIs) {
  m_.stack.PushInteger(7);
  m_.stack.PushInteger(-2);
  NumberPair p = TakeTwoNumbers(m_);
  EXPECT_TRUE(p.integers);
  EXPECT_EQ(p.a_int, 7);
  EXPECT_EQ(p.b_int, -2);
  EXPECT_EQ(p.a, 7.0);
  EXPECT_EQ(p.b, -2.0);

  m_.stack.PushInteger(7);
  m_.stack.PushNumeric(0.5);
  p = TakeTwoNumbers(m_);
  EXPECT_FALSE(p.integers);
  EXPECT_EQ(p.a, 7.0);
  EXPECT_EQ(p.b, 0.5);
}

TEST_F(TakeTest, TextsDatesAndLogicals) {
  m_.stack.PushString("first");
  m_.stack.PushText(Tag::kMemo, "second");
  TextPair t = TakeTwoTexts(m_);
  EXPECT_EQ(t.first, "first");
  EXPECT_EQ(t.second, "second");

  struct Case {
    void (*push)(EvalStack&);
    // The three takes refuse with codes of their own: 111 for text, 4 for a date, 5 for a logical.
    // A Name is refused by all three, although it carries text.
    int text, date, logical;  // error of each take; 0 = taken
  } cases[] = {
      {[](EvalStack& s) { s.PushString("x"); }, 0, 4, 5},
      {[](EvalStack& s) { s.PushInteger(1); }, 111, 4, 5},
      {[](EvalStack& s) { s.PushDate(3); }, 111, 0, 5},
      {[](EvalStack& s) { s.PushLogical(1); }, 111, 4, 0},
      {[](EvalStack& s) { s.PushText(Tag::kName, "X"); }, 111, 4, 5},
  };
  auto error_of = [&](auto take) {
    try {
      take();
    } catch (const RunError& e) {
      m_.stack.Clear();
      return e.code;
    }
    return 0;
  };
  for (const Case& c : cases) {
    c.push(m_.stack);
    EXPECT_EQ(error_of([&] { (void)TakeText(m_); }), c.text);
    m_.stack.Clear();
    c.push(m_.stack);
    EXPECT_EQ(error_of([&] { (void)TakeDate(m_); }), c.date);
    m_.stack.Clear();
    c.push(m_.stack);
    EXPECT_EQ(error_of([&] { (void)TakeLogical(m_); }), c.logical);
    m_.stack.Clear();
  }
}

TEST_F(TakeTest, ATextTakenForTheResultStaysInItsSlotAsCharacter) {
  const struct {
    Tag tag;
    int error;  // 0: taken
  } cases[] = {
      {Tag::kCharacter, 0}, {Tag::kMemo, 0}, {Tag::kName, 111}};
  for (const auto& c : cases) {
    m_.stack.PushInteger(9);  // below: untouched
    m_.stack.PushText(c.tag, "abc");
    // Measured before the text grows, since appending "d" in place must not change the stack's
    // byte count.
    const int bytes = m_.stack.bytes();
    int error = 0;
    try {
      std::string& text = TakeTextForResult(m_);
      text += "d";
    } catch (const RunError& e) {
      error = e.code;
    }
    EXPECT_EQ(error, c.error);
    // Holds for the refused Name too: the value stays on the stack when the error is raised.
    EXPECT_EQ(m_.stack.depth(), 2);
    EXPECT_EQ(m_.stack.bytes(), bytes);
    if (c.error == 0) {
      EXPECT_EQ(m_.stack.Peek().tag, Tag::kCharacter);
      EXPECT_EQ(m_.stack.Peek().text, "abcd");
    }
    m_.stack.Clear();
  }
}

TEST_F(TakeTest, ATextSlotGivenForTheResultStartsEmpty) {
  // The slot that receives the result held a longer text before.
  m_.stack.PushString("an earlier and longer text");
  m_.stack.Pop();
  // The slot counts as pushed from here on, so the text is built in place through the reference
  // and needs no push afterwards.
  std::string& out = GiveTextSlot(m_);
  EXPECT_EQ(out, "");
  out = "built";
  EXPECT_EQ(m_.stack.depth(), 1);
  EXPECT_EQ(m_.stack.Peek().tag, Tag::kCharacter);
  EXPECT_EQ(TakeText(m_), "built");
}

TEST_F(TakeTest, GivenTextsAreCutAndNeutralValuesFollowTheClass) {
  GiveText(m_, std::string(3000, 'a'));
  EXPECT_EQ(m_.stack.Pop().text.size(), kMaxText);

  GiveNeutral(m_, ResultClass::kCharacter);
  GiveNeutral(m_, ResultClass::kNumeric);
  GiveNeutral(m_, ResultClass::kLogical);
  GiveNeutral(m_, ResultClass::kDate);
  GiveNeutral(m_, ResultClass::kAny);
  // Values come off in reverse order, so the one for kAny is first. It is a false Logical, the
  // same result the reserved number 206 leaves. The neutral number is an Integer 0, not a double.
  Value v = m_.stack.Pop();
  EXPECT_EQ(v.tag, Tag::kLogical);
  EXPECT_EQ(v.word, 0);
  v = m_.stack.Pop();
  EXPECT_EQ(v.tag, Tag::kDate);
  EXPECT_EQ(v.date, 0);
  v = m_.stack.Pop();
  EXPECT_EQ(v.tag, Tag::kLogical);
  EXPECT_EQ(v.word, 0);
  v = m_.stack.Pop();
  EXPECT_EQ(v.tag, Tag::kInteger);
  EXPECT_EQ(v.word, 0);
  v = m_.stack.Pop();
  EXPECT_EQ(v.tag, Tag::kCharacter);
  EXPECT_EQ(v.text, "");
}

}  // namespace
}  // namespace kr::interp
