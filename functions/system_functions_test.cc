/*
 * Runs the system functions by number through the FunctionTest fixture and checks the text,
 * number, logical or error that comes back. The tests set up the state the functions read: an
 * in-fixture file system (fs_), the file table with its drive roots and last error (files_), the
 * machine's variables and settings, and real environment variables. Within a test the calls often
 * build on one another, since what one stores the next reads back, so their order is part of what
 * is checked.
 */
#include "functions/system_functions.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/coding.h"
#include "base/error_code.h"
#include "functions/function_testing.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using testing::Day;
using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

// These numbers select rows of the table that SystemFunctions() returns, so they must change
// together with it. The four library-call functions have no names here; their test loops over 281
// to 284.
constexpr std::uint16_t kUsername = 28, kStation = 29, kDfltdrv = 30, kGetenv = 32, kVersion = 33,
                        kMem = 43, kDiskspace = 136, kUserstat = 139, kOs = 141, kWorkdir = 166,
                        kCurdir = 167, kSint86 = 189, kNint86 = 190, kDoserror = 213,
                        kNeterr = 228, kNetname = 229, kGetint = 261, kGetnum = 262,
                        kGetlong = 263, kPutint = 264, kPutnum = 265, kPutlong = 266,
                        kGetsysenv = 279, kPutsysenv = 280;

// Builds a reference to a variable rather than a text value: the tag is what makes the GET and PUT
// functions work on the variable's own bytes. The tests create the variable of that name first.
Value Name(std::string_view name) { return Text(name, Tag::kName); }

// Sets an environment variable for the life of a test and restores it after.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; the string literals
  // used here do.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer getenv gives may be invalid
    // afterwards. A null result leaves old_ empty, which keeps "not set" apart from "set to an
    // empty text".
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class SystemFunctionsTest : public testing::FunctionTest {
 protected:
  SystemFunctionsTest() : FunctionTest(SystemFunctions()) {}

  // Reads one 16-bit little-endian element straight from the variable's bytes, without going
  // through GETINT. Slots count from 0 while the functions count elements from 1, so slot 1 is
  // element 2, bytes 2 and 3. Bytes past the end of the text read as 0.
  static std::uint16_t Word(const FieldEntry& d, int slot) {
    std::uint8_t b[2] = {0, 0};
    for (int i = 0; i < 2; ++i)
      if (static_cast<std::size_t>(slot * 2 + i) < d.text.size())
        b[i] = static_cast<std::uint8_t>(d.text[slot * 2 + i]);
    return DecodeLE16(b);
  }
};

TEST_F(SystemFunctionsTest, GetenvReadsTheProfileAndTheEnvironment) {
  // The profile is read through the file table's file system.
  ASSERT_TRUE(fs_.CreateDirectory("/cfg").ok());
  const std::string path = "/cfg/win.ini";
  // sEmpty is present without a value and must give "", where a missing key gives "N/A". sLong
  // holds 100 characters, more than the 79 that GETENV returns.
  ASSERT_TRUE(fs_.WriteFile(path, "[intl]\nsCountry=United Kingdom\nsEmpty=\nsLong=" +
                                      std::string(100, 'w') +
                                      "\n[Windows]\nDevice=PS,driver,LPT1:\n")
                  .ok());
  ScopedEnv profile("KORVEL_WININI", path);
  ScopedEnv variable("KR_TEST_VALUE", "from the environment");
  struct Case {
    std::string_view text, want;
  } cases[] = {
      {"intl;sCountry", "United Kingdom"},
      {"INTL;SCOUNTRY", "United Kingdom"},
      {"intl;NoSuchKey", "N/A"},
      {"nosection;sCountry", "N/A"},
      {"intl;sEmpty", ""},
      {"windows;device", "PS,driver,LPT1:"},
      {"kr_test_value", "from the environment"},  // no ';': the environment, upper-cased
      {"KR_TEST_UNSET_NAME", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(kGetenv, {Text(c.text)}), c.want) << c.text;
  EXPECT_EQ(TextOf(kGetenv, {Text("intl;slong")}), std::string(kEnvValueLimit, 'w'));

  // A damaged profile is refused with an error, not misread.
  ASSERT_TRUE(fs_.WriteFile(path, "[intl]\nsCountry=" + std::string(5000, 'x') + "\n").ok());
  EXPECT_EQ(ErrorOf(kGetenv, {Text("intl;sCountry")}), err::kReadFailed);
  // A missing one answers as an empty one.
  ASSERT_TRUE(fs_.Delete(path).ok());
  EXPECT_EQ(TextOf(kGetenv, {Text("intl;sCountry")}), "N/A");
  EXPECT_EQ(ErrorOf(kGetenv, {Num(1)}), err::kNotAString);
}

TEST_F(SystemFunctionsTest, FixedAnswers) {
  EXPECT_EQ(TextOf(kOs, {}), "Windows");
  EXPECT_EQ(TextOf(kVersion, {}), "Pallomere V1.70");
  EXPECT_EQ(TextOf(kUsername, {}), "");
  EXPECT_EQ(TextOf(kUsername, {Text("anyone")}), "");
  EXPECT_EQ(TextOf(kStation, {Int(1)}), "");
  EXPECT_EQ(TextOf(kNetname, {}), "");
  EXPECT_FALSE(LogicalOf(kNeterr, {}));
  EXPECT_GT(NumberOf(kMem, {}), 0);
}

TEST_F(SystemFunctionsTest, UserstatKeepsOneNumber) {
  EXPECT_EQ(NumberOf(kUserstat, {}), 0);
  // Each call gives the number stored before it and then stores its argument, if it has one:
  // passing 7 gives 0, passing -3 gives 7, and the last call only reads -3.
  EXPECT_EQ(NumberOf(kUserstat, {Int(7)}), 0);  // the previous value
  EXPECT_EQ(NumberOf(kUserstat, {Int(-3)}), 7);
  EXPECT_EQ(NumberOf(kUserstat, {}), -3);
}

TEST_F(SystemFunctionsTest, DrivesAndDirectories) {
  ASSERT_TRUE(fs_.CreateDirectory("/DATA").ok());
  ASSERT_TRUE(fs_.CreateDirectory("/d").ok());
  ASSERT_TRUE(files_.paths().ChangeDirectory("\\DATA").ok());
  files_.paths().SetDriveRoot('D', "/d");
  files_.paths().SetDriveRoot('E', "/gone");  // a root the file system lacks
  // No such directory is created on D: the default directory is expected back exactly as it was
  // set, trailing backslash included.
  files_.set_default_directory("D:\\WORK\\");

  EXPECT_EQ(TextOf(kDfltdrv, {}), "D:\\WORK\\");
  EXPECT_EQ(TextOf(kWorkdir, {}), "C:\\DATA");
  EXPECT_EQ(TextOf(kCurdir, {}), "C:\\DATA");
  EXPECT_EQ(TextOf(kCurdir, {Text("d")}), "D:\\");
  EXPECT_EQ(TextOf(kCurdir, {Text("Q")}), "");  // no root
  EXPECT_EQ(files_.paths().current_drive(), 'C');  // the query changed nothing

  // Free space of the volume behind a drive's root, as the file system
  // reports it; -1 for no volume, or one that cannot be asked.
  fs_.set_free_space(3000000000);  // beyond 32 bits: a Numeric keeps it
  EXPECT_EQ(NumberOf(kDiskspace, {Text("D")}), 3000000000.0);
  // A drive may be given as a number counted from A as 1, so 4 is D. The 27 below is one past Z
  // and gives -1.
  EXPECT_EQ(NumberOf(kDiskspace, {Int(4)}), 3000000000.0);
  EXPECT_EQ(NumberOf(kDiskspace, {}), 3000000000.0);  // the current drive, C:
  EXPECT_EQ(NumberOf(kDiskspace, {Text("E")}), -1);
  EXPECT_EQ(NumberOf(kDiskspace, {Text("Q:")}), -1);
  EXPECT_EQ(NumberOf(kDiskspace, {Int(27)}), -1);
}

TEST_F(SystemFunctionsTest, DoserrorNamesTheSystemCode) {
  struct Case {
    int file_error, dos_error;
  } cases[] = {{0, 0}, {err::kFileNotFound, 2}, {err::kNoFileSlot, 4}, {err::kWriteFailed, 29}};
  for (const Case& c : cases) {
    // last_error() gives a reference, so the assignment plants the run-time's error code that
    // DOSERROR then translates.
    files_.last_error() = c.file_error;
    EXPECT_EQ(NumberOf(kDoserror, {}), c.dos_error) << c.file_error;
  }
}

TEST_F(SystemFunctionsTest, InterruptsAreNeverIssued) {
  EXPECT_EQ(NumberOf(kNint86, {Int(0x21)}), -1);
  EXPECT_EQ(NumberOf(kNint86, {Int(0x21), Int(0x3000), Int(0), Int(0), Text("buf"), Int(1), Int(0)}), -1);
  EXPECT_EQ(TextOf(kSint86, {Int(0x21), Int(0), Int(0), Int(0), Text("registers")}), "registers");
  EXPECT_EQ(TextOf(kSint86, {Int(0x21), Int(0)}), "");
  // With no arguments at all the call is refused, while two arguments without a text still give
  // "".
  EXPECT_EQ(ErrorOf(kSint86, {}), err::kNotALogicalOperand);
  EXPECT_EQ(ErrorOf(kNint86, {Text("x")}), err::kNotANumber);
}

TEST_F(SystemFunctionsTest, LibraryCallsFailToLoad) {
  for (std::uint16_t f = 281; f <= 284; ++f) {
    EXPECT_EQ(ErrorOf(f, {Text("USER.EXE"), Text("MessageBox")}), err::kFileNotFound) << f;
    // The procedure may be an ordinal instead of a name, and the further arguments may be of mixed
    // types; the outcome is still the failed load.
    EXPECT_EQ(ErrorOf(f, {Text("KERNEL"), Int(3), Num(1), Text("x"), Log(true)}),
              err::kFileNotFound);
    EXPECT_EQ(ErrorOf(f, {Int(1), Text("Proc")}), err::kNotAString);
    EXPECT_EQ(ErrorOf(f, {Text("LIB"), Log(true)}), err::kNotAString);
    // The stack must be empty again after refused calls, whether they had two arguments or five.
    EXPECT_EQ(machine().stack.depth(), 0);
  }
}

TEST_F(SystemFunctionsTest, BinaryValuesRoundTrip) {
  FieldEntry& b = TextBuffer("B", "", 16);
  // The 16 bytes hold two doubles or four 32-bit integers. Element 2 as a double covers bytes 8 to
  // 15, so the two PUTLONG calls below, on bytes 0 to 7, do not touch it.
  EXPECT_TRUE(LogicalOf(kPutnum, {Name("B"), Num(-2.75), Int(2)}));
  EXPECT_EQ(NumberOf(kGetnum, {Name("B"), Int(2)}), -2.75);
  EXPECT_EQ(NumberOf(kGetnum, {Name("B"), Int(1)}), 0);  // never written: zero bytes
  EXPECT_TRUE(LogicalOf(kPutlong, {Name("B"), Num(-100000), Int(1)}));
  EXPECT_EQ(NumberOf(kGetlong, {Name("B"), Int(1)}), -100000);
  EXPECT_TRUE(LogicalOf(kPutlong, {Name("B"), Day(2451545), Int(2)}));  // a date's payload
  EXPECT_EQ(NumberOf(kGetlong, {Name("B"), Int(2)}), 2451545);
  // The same bytes seen as a 16-bit integer give the low half: -100000 is 0xFFFE7960, and 0x7960
  // is 31072.
  EXPECT_EQ(NumberOf(kGetint, {Name("B"), Int(1)}), static_cast<std::int16_t>(-100000 & 0xFFFF));
  EXPECT_EQ(b.text.size(), 16u);
  EXPECT_EQ(b.width, 16);

  TextBuffer("W", "", 6);
  // PUTINT(v, 5, 1, 3); without packing the result is false.
  EXPECT_FALSE(LogicalOf(kPutint, {Name("W"), Int(5), Int(1), Int(3)}));
  // The end element is inclusive, and three elements fill the 6 bytes exactly.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(NumberOf(kGetint, {Name("W"), Int(static_cast<std::int16_t>(i))}), 5);
}

TEST_F(SystemFunctionsTest, PutintPacksIntoNonzeroElements) {
  FieldEntry& w = TextBuffer("W", "", 8);
  EXPECT_FALSE(LogicalOf(kPutint, {Name("W"), Int(0x12), Int(2)}));
  EXPECT_EQ(Word(w, 1), 0x12);
  // Element 1 is zero and takes the value; element 2 holds 0x12 and
  // becomes value + 256 x 0x12.
  EXPECT_FALSE(LogicalOf(kPutint, {Name("W"), Int(3), Int(1), Int(2), Log(true)}));
  EXPECT_EQ(Word(w, 0), 3);
  // The old value moves to the high byte: 3 + 256 x 18 = 4611.
  EXPECT_EQ(Word(w, 1), 3 + 256 * 0x12);
  // An old value of 256 or more is reported.
  EXPECT_TRUE(LogicalOf(kPutint, {Name("W"), Int(1), Int(2), Int(2), Log(true)}));
  // The old value 4611 is 0x1203. Only its low byte, 3, survives the packing, giving 1 + 256 x 3 =
  // 769, and the true result tells of the overflow.
  EXPECT_EQ(Word(w, 1), 1 + 256 * 3);
  // An end before the start sets nothing.
  EXPECT_FALSE(LogicalOf(kPutint, {Name("W"), Int(9), Int(3), Int(2)}));
  EXPECT_EQ(Word(w, 2), 0);
}

TEST_F(SystemFunctionsTest, BinaryValuesAreBoundsChecked) {
  // Eight bytes hold four 16-bit integers, two 32-bit integers or one double, so the first index
  // past the end is 5, 3 or 2 in the cases below.
  FieldEntry& b = TextBuffer("B", "abcdefgh", 8);
  Result<FieldEntry*> n = machine().vars.Create("N", kNoOwner);
  // Makes N a numeric variable, so that a reference to it is refused for its type.
  ASSERT_TRUE(memvars::StoreValue(machine().vars, **n, Num(1), 2).ok());
  struct Case {
    std::uint16_t function;
    std::vector<Value> args;
    int error;
  } cases[] = {
      {kGetint, {Name("B"), Int(0)}, err::kBadArgument},
      {kGetint, {Name("B"), Int(5)}, err::kArrayTooLarge},
      {kGetnum, {Name("B"), Int(2)}, err::kArrayTooLarge},
      {kGetlong, {Name("B"), Int(3)}, err::kArrayTooLarge},
      {kGetlong, {Name("N"), Int(1)}, err::kNotAString},
      {kPutnum, {Name("B"), Num(1), Int(0)}, err::kBadArgument},
      {kPutnum, {Name("B"), Num(1), Int(2)}, err::kArrayTooLarge},
      {kPutlong, {Name("B"), Num(1), Int(3)}, err::kArrayTooLarge},
      {kPutint, {Name("B"), Int(1), Int(-1)}, err::kBadArgument},
      {kPutint, {Name("B"), Int(1), Int(5)}, err::kArrayTooLarge},
      {kPutint, {Name("B"), Int(1), Int(1), Int(5)}, err::kArrayTooLarge},  // checked before writing
      {kPutint, {Name("N"), Int(1), Int(1)}, err::kNotAString},
      {kGetsysenv, {Name("N")}, err::kNotAString},
      {kPutsysenv, {Name("N")}, err::kNotAString},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.function, c.args), c.error) << c.function;
  EXPECT_EQ(b.text, "abcdefgh");  // no refused call wrote anything
  // Element 4 is the last that fits, bytes 6 and 7: "gh" reads as 0x6867, or 26727, which is
  // positive as a signed 16-bit number too.
  EXPECT_EQ(NumberOf(kGetint, {Name("B"), Int(4)}), DecodeLE16(reinterpret_cast<const std::uint8_t*>("gh")));
}

TEST_F(SystemFunctionsTest, SettingsBlockRoundTrip) {
  interp::Settings& s = machine().settings;
  s[interp::kDecimals] = 4;
  s[interp::kExact] = 1;
  s[interp::kStandardColour] = 0x1E;
  // Two bytes for each setting, so the whole block fits and GETSYSENV answers true.
  FieldEntry& all = TextBuffer("ALL", "", 2 * kSysEnvSlots);
  EXPECT_TRUE(LogicalOf(kGetsysenv, {Name("ALL")}));
  EXPECT_EQ(Word(all, interp::kDecimals), 4);
  EXPECT_EQ(Word(all, interp::kStandardColour), 0x1E);
  EXPECT_EQ(Word(all, 0), 3);

  // Clearing the settings first means that the decimals and exact values found later can only have
  // come from the block.
  s.Reset();
  // The colour and device now differ from what the block holds, so a restore that failed to skip
  // them would show.
  s[interp::kStandardColour] = 0x70;
  s[interp::kDevice] = 1;
  all.text[2 * interp::kDevice] = 0;  // restoring must not touch the output switches
  EXPECT_TRUE(LogicalOf(kPutsysenv, {Name("ALL")}));
  EXPECT_EQ(s[interp::kDecimals], 4);
  EXPECT_EQ(s[interp::kExact], 1);
  EXPECT_EQ(s[interp::kStandardColour], 0x70);  // skipped
  EXPECT_EQ(s[interp::kDevice], 1);             // skipped

  // A 20-byte variable moves slots 0-9 only and says so.
  FieldEntry& part = TextBuffer("PART", "", 20);
  EXPECT_FALSE(LogicalOf(kGetsysenv, {Name("PART")}));
  EXPECT_EQ(part.text.size(), 20u);
  // Word gives an unsigned value, so the setting is cast to match even if it is negative.
  EXPECT_EQ(Word(part, 9), static_cast<std::uint16_t>(s[9]));
  // Changed after PART was filled, so that a write to this slot by the partial restore would be
  // noticed.
  s[interp::kDecimals] = 9;
  EXPECT_FALSE(LogicalOf(kPutsysenv, {Name("PART")}));
  EXPECT_EQ(s[interp::kDecimals], 9);  // slot 25 lies past the variable
}

}  // namespace
}  // namespace kr::functions
