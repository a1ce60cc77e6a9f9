// Test support for the function families: a machine with no overlay, on whose
// stack a test puts arguments and then runs op 30 as a compiled call would.
#ifndef KR_FUNCTIONS_FUNCTION_TESTING_H_
#define KR_FUNCTIONS_FUNCTION_TESTING_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/run_error.h"
#include "db/file_table.h"
#include "interp/command_table.h"
#include "interp/frontend.h"
#include "interp/function_table.h"
#include "interp/machine.h"
#include "memvars/assign.h"
#include "platform/memory_file_system.h"

namespace kr::functions::testing {

inline Value Int(std::int16_t i) { return IntegerValue(i); }
inline Value Num(double d) { return NumericValue(d); }
inline Value Log(bool b) { return LogicalValue(b); }
inline Value Day(std::int32_t d) {
  Value v;
  v.tag = Tag::kDate;
  v.date = d;
  return v;
}
inline Value Text(std::string_view s, Tag tag = Tag::kCharacter) {
  Value v;
  v.tag = tag;
  v.text = std::string(s);
  return v;
}
inline Value Pointer(Tag tag, void* p) {
  Value v;
  v.tag = tag;
  v.pointer = p;
  return v;
}

class QuietFrontend : public interp::Frontend {
 public:
  void WriteConsole(std::string_view text) override { console += text; }
  void ClearConsole() override {}
  void Beep() override { ++beeps; }
  int WaitKey() override {
    ++waits;
    return 13;
  }
  interp::Button ErrorChoice(std::string_view, std::string_view) override {
    return interp::Button::kAbort;
  }
  void ErrorBox(std::string_view, std::string_view) override {}
  // Centred text, as "text@row,left,right,font".
  void DrawCentredText(std::string_view text, int row, int left, int right, int font) override {
    drawn.push_back(std::string(text) + "@" + std::to_string(row) + "," + std::to_string(left) +
                    "," + std::to_string(right) + "," + std::to_string(font));
  }

  std::string console;
  std::vector<std::string> drawn;
  int beeps = 0;
  int waits = 0;
};

class FunctionTest : public ::testing::Test {
 protected:
  explicit FunctionTest(std::span<const interp::FunctionRow> rows)
      : files_(fs_), machine_(files_, frontend_, commands_) {
    files_.Build(db::kDefaultSlotCount);
    table_.Register(rows);
    machine_.functions = &table_;
  }

  // Pushes the arguments, first to last, and the argument count when the
  // descriptor allows optional arguments; runs op 30. Returns the one value
  // left on the stack.
  Value Call(std::uint16_t number, const std::vector<Value>& args) {
    Start(number, args);
    EXPECT_EQ(machine_.stack.depth(), 1) << "function " << number;
    Value result = machine_.stack.Pop();
    return result;
  }

  // As Call, for a call that must fail: the error number raised, 0 for none.
  int ErrorOf(std::uint16_t number, const std::vector<Value>& args) {
    try {
      Start(number, args);
    } catch (const RunError& e) {
      machine_.stack.Clear();
      return e.code;
    }
    machine_.stack.Clear();
    return 0;
  }

  // The result of a call that must give a text, a number (Integer or
  // Numeric, as a double), a logical or a date.
  std::string TextOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    EXPECT_EQ(v.tag, Tag::kCharacter) << "function " << number;
    return v.text;
  }
  double NumberOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    if (v.tag == Tag::kInteger) return v.word;
    EXPECT_EQ(v.tag, Tag::kNumeric) << "function " << number;
    return v.number;
  }
  bool LogicalOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    EXPECT_EQ(v.tag, Tag::kLogical) << "function " << number;
    return v.word != 0;
  }
  std::int32_t DateOf(std::uint16_t number, const std::vector<Value>& args) {
    Value v = Call(number, args);
    EXPECT_EQ(v.tag, Tag::kDate) << "function " << number;
    return v.date;
  }

  // A Character memory variable holding `text` in a buffer of `capacity`.
  FieldEntry& TextBuffer(std::string_view name, std::string_view text, int capacity) {
    Result<FieldEntry*> d = machine_.vars.Create(name, kNoOwner);
    EXPECT_TRUE(d.ok());
    EXPECT_TRUE(
        memvars::SetType(machine_.vars, **d, static_cast<int>(Tag::kCharacter), capacity, 0).ok());
    (*d)->text = std::string(text);
    return **d;
  }

  interp::Machine& machine() { return machine_; }

 protected:
  void Start(std::uint16_t number, const std::vector<Value>& args) {
    machine_.stack.Clear();
    for (const Value& v : args) machine_.stack.Push(v);
    if (interp::Descriptor(number).optional != 0)
      machine_.stack.PushInteger(static_cast<std::int16_t>(args.size()));
    const std::uint16_t* pc = nullptr;
    machine_.CallBuiltin(number, pc);
  }

  platform::MemoryFileSystem fs_;
  db::FileTable files_;
  QuietFrontend frontend_;
  interp::CommandTable commands_;
  interp::FunctionTable table_;
  interp::Machine machine_;
};

}  // namespace kr::functions::testing

#endif  // KR_FUNCTIONS_FUNCTION_TESTING_H_
