/*
 * Drives the file functions by number through a machine, then checks three things: the value given
 * back, the last error and the bytes left in the file system. One fixture works on a plain
 * in-memory file system and covers results, argument checks and limits. The other puts a layer
 * that injects faults between the machine and the in-memory files, so a test arms a fault, makes
 * the call and reads the true contents from below. Handles, file positions and the last error
 * carry over from call to call, so the steps within a test depend on their order.
 */
#include "functions/file_functions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "functions/function_testing.h"
#include "memvars/arrays.h"
#include "memvars/assign.h"

namespace kr::functions {
namespace {

using testing::Int;
using testing::Log;
using testing::Num;
using testing::Text;

constexpr std::uint16_t kFclose = 134, kFcreate = 135, kFerror = 137, kFopen = 138, kFile = 142,
                        kFgets = 146, kFputs = 149, kFread = 150, kFwrite = 151, kFilesize = 153,
                        kFseek = 156, kAdir = 179, kFreadstr = 215, kMemoread = 224,
                        kMemowrit = 226;
// The numbers raised for a variable that is not character or is too short, and for a file too long
// for MEMOREAD.
constexpr int kErrBadBuffer = 93, kErrTooLong = 124;

// A reference to a variable, as the buffer functions need. Text("B") would be the letter B itself
// and is refused with kNotAVariable.
Value Name(std::string_view name) { return Text(name, Tag::kName); }

// Calls through a machine of our own, for tests that need a file table on a
// file system other than the plain in-memory one.
class Caller {
 public:
  // The slots must be built and the function table attached before the first Call.
  explicit Caller(platform::FileSystem& fs) : files(fs), machine(files, frontend, commands) {
    files.Build(db::kDefaultSlotCount);
    table.Register(FileFunctions());
    machine.functions = &table;
  }
  // A RunError is not caught here: it passes through to the test, and the next Call clears
  // whatever is left on the stack.
  Value Call(std::uint16_t number, const std::vector<Value>& args) {
    machine.stack.Clear();
    for (const Value& v : args) machine.stack.Push(v);
    // Functions with optional arguments expect the argument count on top of the stack; for the
    // others an extra value there would be taken for an argument.
    if (interp::Descriptor(number).optional != 0)
      machine.stack.PushInteger(static_cast<std::int16_t>(args.size()));
    const std::uint16_t* pc = nullptr;
    machine.CallBuiltin(number, pc);
    EXPECT_EQ(machine.stack.depth(), 1);
    return machine.stack.Pop();
  }

  // The machine is built on files, frontend and commands, so it is declared after them; members
  // are constructed in this order and destroyed in reverse.
  db::FileTable files;
  testing::QuietFrontend frontend;
  interp::CommandTable commands;
  interp::FunctionTable table;
  interp::Machine machine;
};

class FileFunctionsTest : public testing::FunctionTest {
 protected:
  FileFunctionsTest() : FunctionTest(FileFunctions()) {}

  // Accepts both number classes, since a result beyond 16 bits, such as the position 40000, cannot
  // come back as an Integer.
  int Number(std::uint16_t function, const std::vector<Value>& args) {
    Value v = Call(function, args);
    if (v.tag == Tag::kNumeric) return static_cast<int>(v.number);
    EXPECT_EQ(v.tag, Tag::kInteger) << function;
    return v.word;
  }
  // Puts the contents in the root and opens the file by its bare name with the default mode. A
  // failed open gives -1, which is not checked here.
  int OpenFile(std::string_view name, std::string_view contents) {
    std::string path = "/";
    path += name;
    EXPECT_TRUE(fs_.WriteFile(path, contents).ok());
    return Number(kFopen, {Text(name)});
  }
  int OpenSlots() {
    int open = 0;
    for (int i = 0; i < files_.slot_count(); ++i) open += files_.Inspect(i).open;
    return open;
  }
};

TEST_F(FileFunctionsTest, WritesAndReadsBackThroughHandles) {
  int h = Number(kFcreate, {Text("OUT.TXT  ")});  // trailing blanks are no part of the name
  ASSERT_GE(h, 0);
  // Five letters plus the CR and LF that FPUTS adds.
  EXPECT_EQ(Number(kFputs, {Text("first"), Int(h)}), 7);
  TextBuffer("B", "XYZ", 5);
  EXPECT_EQ(Number(kFwrite, {Int(h), Name("B"), Int(5)}), 5);  // text, then zero bytes
  EXPECT_EQ(Number(kFseek, {Int(h), Int(0), Int(3)}), 12);     // the end is the size
  EXPECT_EQ(Number(kFseek, {Int(h), Int(2)}), 2);              // from the start by default
  EXPECT_EQ(Number(kFseek, {Int(h), Int(-1), Int(2)}), 1);     // from the current position
  // The two seeks left the position at 1, so four bytes from there are "irst".
  EXPECT_EQ(TextOf(kFreadstr, {Int(h), Int(4)}), "irst");
  EXPECT_TRUE(LogicalOf(kFclose, {Int(h)}));
  // The length is spelled out because the literal contains zero bytes, where a plain conversion
  // would stop. It adds up as 7 + 3 + 2 = 12.
  EXPECT_EQ(fs_.ReadFile("/OUT.TXT"), std::string("first\r\nXYZ\0\0", 12));

  EXPECT_EQ(ErrorOf(kFclose, {Int(h)}), err::kNoFileSlot);  // a closed handle
  for (std::uint16_t f : {kFreadstr, kFputs, kFseek}) {
    // FPUTS takes its handle last, the other two take it first.
    std::vector<Value> args = f == kFputs ? std::vector<Value>{Text("x"), Int(h)}
                                          : std::vector<Value>{Int(h), Int(1)};
    EXPECT_EQ(ErrorOf(f, args), err::kNoFileSlot) << f;
  }
  EXPECT_EQ(ErrorOf(kFclose, {Int(99)}), err::kNoFileSlot);

  EXPECT_EQ(Number(kFopen, {Text("MISSING.TXT")}), -1);
  // The failed open raises nothing; its reason is kept until FERROR asks for it.
  EXPECT_EQ(Number(kFerror, {}), err::kFileNotFound);
}

TEST_F(FileFunctionsTest, ModeKeepsOnlyTheAccessBits) {
  ASSERT_TRUE(fs_.WriteFile("/M.TXT", "0123456789").ok());
  // 0x40 and 0x20 are sharing bits to the program; they must not make the
  // slot buffer its writes or read ahead.
  for (int mode : {2 + 64, 2 + 32, 3 + 96}) {
    // The access bits are what is left after masking with 3: 66 gives 2, 34 gives 2 and 99 gives
    // 3.
    int h = Number(kFopen, {Text("M.TXT"), Int(static_cast<std::int16_t>(mode))});
    ASSERT_GE(h, 0);
    EXPECT_EQ(files_.Inspect(h).mode & (db::kModeReadAhead | db::kModeWriteBehind), 0) << mode;
    EXPECT_EQ(files_.Inspect(h).capacity, 0u);
    EXPECT_TRUE(LogicalOf(kFclose, {Int(h)}));
  }
  // Mode 0 opens for reading only: a write fails and says so.
  int h = Number(kFopen, {Text("M.TXT"), Int(0)});
  ASSERT_GE(h, 0);
  // FPUTS counts the bytes written, so a refused write gives 0 and not -1; only the last error
  // tells it from success.
  EXPECT_EQ(Number(kFputs, {Text("no"), Int(h)}), 0);
  EXPECT_EQ(Number(kFerror, {}), err::kWriteFailed);
  EXPECT_EQ(fs_.ReadFile("/M.TXT"), "0123456789");
}

TEST_F(FileFunctionsTest, ReadFillsTheFrontOfTheBuffer) {
  int h = OpenFile("R.TXT", "abcdef");
  FieldEntry& b = TextBuffer("B", "........", 8);
  EXPECT_EQ(Number(kFread, {Int(h), Name("B"), Int(4)}), 4);
  EXPECT_EQ(b.text, "abcd....");
  // A short read keeps what it got and reports the end of the file.
  EXPECT_EQ(Number(kFread, {Int(h), Name("B"), Int(8)}), 2);
  // Only the two bytes that were left in the file are overwritten: "ef" replaces "ab", and
  // "cd...." stays from before.
  EXPECT_EQ(b.text, "efcd....");
  EXPECT_EQ(Number(kFerror, {}), err::kEndOfFile);
  // An empty buffer grows to hold the bytes read.
  FieldEntry& e = TextBuffer("E", "", 6);
  EXPECT_EQ(Number(kFseek, {Int(h), Int(1)}), 1);
  EXPECT_EQ(Number(kFread, {Int(h), Name("E"), Int(3)}), 3);
  // The text grows to the three bytes written, not to the capacity of 6.
  EXPECT_EQ(e.text, "bcd");
}

TEST_F(FileFunctionsTest, TransferArgumentsAreChecked) {
  int h = OpenFile("C.TXT", "line one\r\nline two\r\n");
  TextBuffer("B", "", 4);
  // N becomes a numeric variable, for the cases that need a buffer of the wrong type.
  Result<FieldEntry*> n = machine().vars.Create("N", kNoOwner);
  ASSERT_TRUE(memvars::StoreValue(machine().vars, **n, Num(1), 2).ok());
  struct Case {
    std::uint16_t function;
    std::vector<Value> args;
    int error;
  } cases[] = {
      // negative counts never reach the file
      {kFread, {Int(h), Name("B"), Int(-1)}, err::kBadArgument},
      {kFwrite, {Int(h), Name("B"), Int(-2)}, err::kBadArgument},
      {kFgets, {Name("B"), Int(-1), Int(h)}, err::kBadArgument},
      {kFreadstr, {Int(h), Int(-100)}, err::kBadArgument},
      // a count longer than the variable
      {kFread, {Int(h), Name("B"), Int(5)}, kErrBadBuffer},
      {kFwrite, {Int(h), Name("B"), Int(5)}, kErrBadBuffer},
      {kFgets, {Name("B"), Int(5), Int(h)}, kErrBadBuffer},
      // a variable that is not character
      {kFread, {Int(h), Name("N"), Int(1)}, kErrBadBuffer},
      {kFgets, {Name("N"), Int(1), Int(h)}, kErrBadBuffer},
      // a value that is no reference
      {kFread, {Int(h), Text("B"), Int(1)}, interp::fn_err::kNotAVariable},
      // a handle outside the table
      {kFread, {Int(-1), Name("B"), Int(1)}, err::kNoFileSlot},
      {kFgets, {Name("B"), Int(1), Int(40)}, err::kNoFileSlot},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.function, c.args), c.error) << c.function << " " << c.error;
  // An offset of 0 from the current position moves nothing and gives the position itself, so 0
  // shows that no refused call advanced the file.
  EXPECT_EQ(Number(kFseek, {Int(h), Int(0), Int(2)}), 0);  // nothing was read
}

TEST_F(FileFunctionsTest, GetsReadsLinesAndStopsAtTheVariablesCapacity) {
  // With stops every 4 columns, the tab after "ab" fills columns 2 and 3, so "c" lands in column
  // 4.
  files_.set_tab_size(4);
  int h = OpenFile("L.TXT", "ab\tc\r\n\t\t\t\t\tx\r\nlast");
  FieldEntry& b = TextBuffer("B", "", 8);
  // The result counts bytes taken from the file, not the length of the text: a, b, tab, c and CR
  // make 5. The LF stays behind and is counted by the next call.
  EXPECT_EQ(Number(kFgets, {Name("B"), Int(8), Int(h)}), 5);  // the CR ends the line
  EXPECT_EQ(b.text, "ab  c");
  // Five tabs expand to more than the 8 bytes the variable holds: the line
  // is cut at its capacity instead of running past it.
  EXPECT_EQ(Number(kFgets, {Name("B"), Int(8), Int(h)}), 8);  // LF, five tabs, x, CR
  // The five tabs make 20 blanks, so the first 8 fill the variable and the x is lost.
  EXPECT_EQ(b.text, std::string(8, ' '));
  EXPECT_EQ(b.width, 8);
  EXPECT_EQ(Number(kFgets, {Name("B"), Int(8), Int(h)}), 5);  // LF, then "last" and the end
  // The leading LF was counted in the 5 but is not stored, which leaves four letters.
  EXPECT_EQ(b.text, "last");
  EXPECT_EQ(Number(kFerror, {}), err::kEndOfFile);
}

TEST_F(FileFunctionsTest, ReadstrEndsAfterTheBytesRead) {
  std::string big(3000, 'q');
  // Index 2045 is the last byte that fits in a text of 2046, so finding z at the end shows that
  // the cut falls exactly there.
  big[2045] = 'z';
  int h = OpenFile("S.TXT", big);
  std::string s = TextOf(kFreadstr, {Int(h), Int(3000)});
  EXPECT_EQ(s.size(), kMemoReadLimit);  // never more than a text holds
  EXPECT_EQ(s.back(), 'z');
  // The position moved only past the bytes handed over, so 3000 - 2046 = 954 remain, fewer than
  // the 2000 asked for.
  EXPECT_EQ(TextOf(kFreadstr, {Int(h), Int(2000)}), std::string(954, 'q'));
  // At the end of the file the result is an empty text, not an error.
  EXPECT_EQ(TextOf(kFreadstr, {Int(h), Int(10)}), "");
}

TEST_F(FileFunctionsTest, SeekTakesThirtyTwoBitOffsets) {
  int h = Number(kFcreate, {Text("BIG.DAT")});
  // The offset goes in as a Numeric because 40000 does not fit an Integer argument.
  EXPECT_EQ(Number(kFseek, {Int(h), Num(40000)}), 40000);  // not wrapped to -25536
  EXPECT_EQ(Number(kFputs, {Text("end"), Int(h)}), 5);
  // The text and its line end were written at 40000, so the end is 40000 + 3 + 2.
  EXPECT_EQ(Number(kFseek, {Int(h), Num(0), Int(3)}), 40005);
  EXPECT_EQ(Number(kFseek, {Int(h), Num(100000), Int(1)}), 100000);
  // Valid origins are 1 for the start, 2 for the current position and 3 for the end; 0 and 4 are
  // the neighbours on either side.
  for (int origin : {0, 4}) {  // unknown origins are refused
    EXPECT_EQ(Number(kFseek, {Int(h), Int(5), Int(static_cast<std::int16_t>(origin))}), -1);
    EXPECT_EQ(Number(kFerror, {}), err::kSeekFailed);
  }
  EXPECT_EQ(Number(kFseek, {Int(h), Int(-1)}), -1);  // before the start
  EXPECT_TRUE(LogicalOf(kFclose, {Int(h)}));
  // Seeking to 100000 was allowed but did not lengthen the file, since nothing was written there.
  EXPECT_EQ(fs_.ReadFile("/BIG.DAT").size(), 40005u);
}

TEST_F(FileFunctionsTest, MemoreadGivesWholeFilesAndAlwaysClosesItsSlot) {
  ASSERT_TRUE(fs_.WriteFile("/FITS.TXT", std::string(2046, 'a')).ok());
  // One byte over the limit, while FITS.TXT has exactly as many bytes as a text may hold.
  ASSERT_TRUE(fs_.WriteFile("/LONG.TXT", std::string(2047, 'b')).ok());
  ASSERT_TRUE(fs_.WriteFile("/EMPTY.TXT", "").ok());
  EXPECT_EQ(TextOf(kMemoread, {Text("FITS.TXT")}), std::string(2046, 'a'));
  EXPECT_EQ(TextOf(kMemoread, {Text("EMPTY.TXT")}), "");
  // A missing file gives the same empty text as an empty one, so the result alone cannot tell them
  // apart.
  EXPECT_EQ(TextOf(kMemoread, {Text("NONE.TXT")}), "");
  // More refusals than there are slots: none may stay open.
  for (int i = 0; i < files_.slot_count() + 5; ++i)
    ASSERT_EQ(ErrorOf(kMemoread, {Text("LONG.TXT")}), kErrTooLong);
  // Checked at both levels: the slots of the table and the files the file system itself holds
  // open.
  EXPECT_EQ(OpenSlots(), 0);
  EXPECT_EQ(fs_.open_files(), 0);
}

TEST_F(FileFunctionsTest, MemowritCreatesTheFile) {
  EXPECT_TRUE(LogicalOf(kMemowrit, {Text("NOTE.TXT"), Text("hello\r\nworld")}));
  EXPECT_EQ(fs_.ReadFile("/NOTE.TXT"), "hello\r\nworld");
  // The lower-case name finds NOTE.TXT, so names are matched without regard to case.
  EXPECT_EQ(TextOf(kMemoread, {Text("note.txt")}), "hello\r\nworld");
  EXPECT_TRUE(LogicalOf(kMemowrit, {Text("NOTE.TXT"), Text("")}));  // truncates
  EXPECT_EQ(fs_.ReadFile("/NOTE.TXT"), "");
  // A directory that does not exist makes the result false; no error is raised.
  EXPECT_FALSE(LogicalOf(kMemowrit, {Text("NODIR\\NOTE.TXT"), Text("x")}));
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileFunctionsTest, FileAndFilesizeAskByName) {
  ASSERT_TRUE(fs_.WriteFile("/SIZE.TXT", "12345").ok());
  EXPECT_TRUE(LogicalOf(kFile, {Text("SIZE.TXT")}));
  EXPECT_TRUE(LogicalOf(kFile, {Text("c:\\size.txt")}));
  EXPECT_FALSE(LogicalOf(kFile, {Text("NONE.TXT")}));
  EXPECT_EQ(Number(kFilesize, {Text("SIZE.TXT")}), 5);
  EXPECT_EQ(Number(kFilesize, {Text("NONE.TXT")}), -1);
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(FileFunctionsTest, AdirCountsAndListsMatchingNames) {
  // Listed through the file table's file system; directories are no files.
  ASSERT_TRUE(fs_.CreateDirectory("/d").ok());
  // This directory's name fits *.TXT, so the count of 2 below would be 3 if directories were
  // included.
  ASSERT_TRUE(fs_.CreateDirectory("/d/SUB.TXT").ok());
  for (const char* name : {"b.txt", "A.TXT", "c.dbf", "notes"})
    ASSERT_TRUE(fs_.WriteFile(std::string("/d/") + name, "x").ok());
  files_.paths().SetDriveRoot('D', "/d");
  EXPECT_EQ(Number(kAdir, {Text("D:\\*.TXT")}), 2);
  // The pattern *.* also takes "notes", which has no extension.
  EXPECT_EQ(Number(kAdir, {Text("D:*.*")}), 4);
  EXPECT_EQ(Number(kAdir, {Text("D:\\?.DBF")}), 1);
  EXPECT_EQ(Number(kAdir, {Text("D:\\*.PRG")}), 0);
  EXPECT_EQ(Number(kAdir, {Text("Q:\\*.*")}), 0);  // a drive without a root

  Result<FieldEntry*> a = machine().vars.Create("A", kNoOwner);
  // Three elements against four matching files, so that the list cannot hold them all.
  ASSERT_TRUE(memvars::Declare(machine().vars, **a, 3, 0).ok());
  EXPECT_EQ(Number(kAdir, {Text("D:\\*"), Name("A")}), 4);  // counts past the array's end
  std::vector<std::string> names;
  for (const FieldEntry& e : (*a)->elements) names.push_back(e.text);
  // Names are stored in upper case and in name order, although b.txt was written first. NOTES is
  // counted but has no element to go to.
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT", "C.DBF"}));

  TextBuffer("S", "x", 1);
  EXPECT_EQ(ErrorOf(kAdir, {Text("D:\\*"), Name("S")}), err::kNotAnArray);
}

// ---- Faults of the host ----

class FileFaultTest : public ::testing::Test {
 protected:
  // The machine sees only the faulty layer. Tests reach base_ directly to prepare and inspect
  // files without setting off a fault.
  FileFaultTest() : faulty_(base_), caller_(faulty_) {
    Result<FieldEntry*> d = caller_.machine.vars.Create("B", kNoOwner);
    // Ten characters, exactly the count the FWRITE tests ask for.
    EXPECT_TRUE(memvars::StoreValue(caller_.machine.vars, **d, Text("0123456789"), 2).ok());
  }
  int Number(std::uint16_t f, const std::vector<Value>& args) {
    Value v = caller_.Call(f, args);
    return v.tag == Tag::kNumeric ? static_cast<int>(v.number) : v.word;
  }
  int Create() { return Number(kFcreate, {Text("F.TXT")}); }
  int LastError() { return caller_.files.last_error(); }

  // Each member is built on the one before it, so this order must stay.
  platform::MemoryFileSystem base_;
  platform::FaultyFileSystem faulty_;
  Caller caller_;
};

TEST_F(FileFaultTest, WriteReportsAShortOrFailedTransfer) {
  int h = Create();
  // Faults count from the moment they are armed: the next write passes only 3 bytes.
  faulty_.ShortenNthWrite(1, 3);
  EXPECT_EQ(Number(kFwrite, {Int(h), Name("B"), Int(10)}), 3);
  EXPECT_EQ(LastError(), err::kWriteFailed);
  faulty_.FailNth(platform::FaultyFileSystem::Op::kWrite, 1);
  // A write that fails outright gives -1, while the short one before gave its count of 3; both set
  // the same last error.
  EXPECT_EQ(Number(kFwrite, {Int(h), Name("B"), Int(10)}), -1);
  EXPECT_EQ(LastError(), err::kWriteFailed);
  // Only the "012" of the short write arrived; the failed one added nothing.
  EXPECT_EQ(base_.ReadFile("/F.TXT"), "012");
}

TEST_F(FileFaultTest, PutsGivesTheBytesActuallyWritten) {
  int h = Create();
  faulty_.FailNth(platform::FaultyFileSystem::Op::kWrite, 1);
  // Unlike FWRITE, which gives -1 here, FPUTS reports 0 bytes.
  EXPECT_EQ(Number(kFputs, {Text("lost"), Int(h)}), 0);
  EXPECT_EQ(LastError(), err::kWriteFailed);

  faulty_.ShortenNthWrite(1, 2);
  EXPECT_EQ(Number(kFputs, {Text("half"), Int(h)}), 2);
  EXPECT_EQ(LastError(), err::kWriteFailed);
  EXPECT_EQ(base_.ReadFile("/F.TXT"), "ha");  // no line end after a broken line

  EXPECT_EQ(Number(kFputs, {Text("whole"), Int(h)}), 7);
  // A transfer that succeeds clears the last error left by the one before it.
  EXPECT_EQ(LastError(), 0);
  // The new line starts right after the broken "ha", where the short write left the position.
  EXPECT_EQ(base_.ReadFile("/F.TXT"), "hawhole\r\n");
}

TEST_F(FileFaultTest, AdirFindsNothingWhenTheListingFails) {
  ASSERT_TRUE(base_.WriteFile("/A.TXT", "x").ok());
  EXPECT_EQ(Number(kAdir, {Text("*.TXT")}), 1);
  faulty_.FailNth(platform::FaultyFileSystem::Op::kList, 1);
  // A failed listing raises nothing and looks like no match; the same call afterwards gives 1
  // again because the fault strikes once.
  EXPECT_EQ(Number(kAdir, {Text("*.TXT")}), 0);
  EXPECT_EQ(Number(kAdir, {Text("*.TXT")}), 1);
}

TEST_F(FileFaultTest, MemoFunctionsFailCleanly) {
  // One byte of the three gets through, which MEMOWRIT must report as false.
  faulty_.ShortenNthWrite(1, 1);
  Value v = caller_.Call(kMemowrit, {Text("M.TXT"), Text("abc")});
  EXPECT_EQ(v.tag, Tag::kLogical);
  EXPECT_EQ(v.word, 0);

  ASSERT_TRUE(base_.WriteFile("/R.TXT", "read me").ok());
  faulty_.FailNth(platform::FaultyFileSystem::Op::kRead, 1);
  caller_.machine.stack.Clear();
  caller_.machine.stack.Push(Text("R.TXT"));
  const std::uint16_t* pc = nullptr;
  // Stays 0 if nothing is raised, so the check below fails in that case too.
  int error = 0;
  try {
    caller_.machine.CallBuiltin(kMemoread, pc);
  } catch (const RunError& e) {
    error = e.code;
  }
  EXPECT_EQ(error, err::kReadFailed);
  // Covers both halves of the test: neither the short write nor the failed read may leave a file
  // open.
  EXPECT_EQ(base_.open_files(), 0);
}

}  // namespace
}  // namespace kr::functions
