#include "functions/number_functions.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/run_error.h"
#include "core/number_format.h"
#include "core/text_value.h"
#include "core/value.h"
#include "interp/machine.h"
#include "interp/settings.h"
#include "platform/clock.h"

namespace kr::functions {
namespace {

using interp::Args;
using interp::Machine;

constexpr int kStrWidth = 16;  // STR's width when none is given
constexpr int kStrMaxWidth = 2045;
constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;
constexpr double kDegreesPerRadian = 57.29579;
constexpr int kRtodDecimals = 4;
// Decimals beyond which rounding leaves every double as it is.
constexpr int kRoundExactDecimals = 1100;

// Pushes a Numeric result; a negative zero becomes 0, so no result shows "-0".
void GiveNumber(Machine& m, double d) { m.stack.PushNumeric(d + 0.0); }

// `value` rounded to `decimals` places (negative: tens, hundreds, ...), read
// back as VAL reads the rounded text. Non-finite values stay as they are.
double RoundTo(double value, int decimals) {
  if (!std::isfinite(value) || decimals > kRoundExactDecimals) return value;
  return TextToNumber(RoundedText(value, decimals));
}

// ---- STR and VAL ----

// STR(number [, width [, decimals]]).
void Str(Machine& m, const Args& a) {
  int decimals = 0;
  int width = kStrWidth;
  if (a.count >= 3) decimals = interp::TakeInteger(m);
  if (a.count >= 2) width = interp::TakeInteger(m);
  const double value = interp::TakeDouble(m);
  // Built in the result's own slot: no text is allocated or copied.
  StrTextTo(interp::GiveTextSlot(m), value, width, decimals, m.settings[interp::kDecimals]);
}

// VAL(text): the decimal number at the start of the text; 0 when none.
void Val(Machine& m, const Args&) { GiveNumber(m, TextToNumber(interp::TakeText(m))); }

// ---- Parts of a number ----

// INT(number): the whole part, toward zero, always Numeric.
void Int(Machine& m, const Args&) { GiveNumber(m, std::trunc(interp::TakeDouble(m))); }

// FRAC(number): number - INT(number), with the number's sign.
void Frac(Machine& m, const Args&) {
  const EvalStack::Number n = interp::TakeNumber(m);
  GiveNumber(m, n.is_integer ? 0.0 : n.d - std::trunc(n.d));
}

// ROUND(number [, decimals]): decimals default to SET DECIMALS.
void Round(Machine& m, const Args& a) {
  const int decimals = a.count >= 2 ? interp::TakeInteger(m) : m.settings[interp::kDecimals];
  GiveNumber(m, RoundTo(interp::TakeDouble(m), decimals));
}

// ABS(number), always Numeric.
void Abs(Machine& m, const Args&) {
  const double d = interp::TakeDouble(m);
  GiveNumber(m, d < 0 ? d * -1.0 : d);
}

// SIGN(number): Integer -1 below 0, else 1 (SIGN(0) is 1).
void Sign(Machine& m, const Args&) { m.stack.PushInteger(interp::TakeDouble(m) < 0 ? -1 : 1); }

// ---- The mathematical functions ----
// Their domain and range errors give NaN or an infinity, which every number
// text shows as the overflow asterisks.

double Floor(double x) { return std::floor(x); }
double Ceiling(double x) { return std::ceil(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Exp(double x) { return std::exp(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
double Dtor(double x) { return x / kDegreesPerRadian; }
// Degrees with four decimals.
double Rtod(double x) { return RoundTo(x * kDegreesPerRadian, kRtodDecimals); }

template <double (*F)(double)>
void Unary(Machine& m, const Args&) {
  GiveNumber(m, F(interp::TakeDouble(m)));
}

void NatE(Machine& m, const Args&) { GiveNumber(m, kE); }
void Pi(Machine& m, const Args&) { GiveNumber(m, kPi); }

// MOD(dividend, divisor): the remainder moved to the divisor's side when the
// signs differ. Kept for programs that rely on it: MOD(-6, 3) is 3, as a
// remainder of -0 moved by the divisor. A divisor of 0 raises 1, as the %
// operator does, where the remainder would be NaN.
void Mod(Machine& m, const Args&) {
  const interp::NumberPair p = interp::TakeTwoNumbers(m);
  if (p.b == 0.0) Raise(err::kDivisionByZero);
  double r = std::fmod(p.a, p.b);
  if ((p.a < 0) != (p.b < 0) && p.a != 0.0) r += p.b;
  GiveNumber(m, r);
}

// MIN and MAX: two Integers give an Integer, anything else a Numeric.
template <bool kLarger>
void Extreme(Machine& m, const Args&) {
  const interp::NumberPair p = interp::TakeTwoNumbers(m);
  if (p.integers) {
    m.stack.PushInteger((p.a_int > p.b_int) == kLarger ? p.a_int : p.b_int);
  } else {
    GiveNumber(m, (p.a > p.b) == kLarger ? p.a : p.b);
  }
}

// NRANGE(number, low, high): low <= number <= high.
void Nrange(Machine& m, const Args&) {
  const double high = interp::TakeDouble(m);
  const double low = interp::TakeDouble(m);
  const double n = interp::TakeDouble(m);
  m.stack.PushLogical(low <= n && n <= high ? 1 : 0);
}

// RANDOM([reseed]): a nonzero argument seeds with the clock's second, 0 with
// 0; then the next value of the linear congruential generator, 0-32767.
void Random(Machine& m, const Args& a) {
  if (a.count >= 1) {
    const bool from_clock = interp::TakeNumber(m).AsDouble() != 0.0;
    const platform::Clock& clock = m.clock != nullptr ? *m.clock : platform::TheSystemClock();
    m.random_seed = from_clock ? static_cast<std::uint32_t>(clock.Now().second) : 0;
  }
  m.random_seed = m.random_seed * 214013u + 2531011u;
  m.stack.PushInteger(static_cast<std::int16_t>((m.random_seed >> 16) & 0x7FFF));
}

// ---- Bits of 16-bit integers ----

std::int16_t Word16(int bits) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
}

template <int (*F)(int, int)>
void BitPair(Machine& m, const Args&) {
  const int b = interp::TakeInteger(m);
  const int a = interp::TakeInteger(m);
  m.stack.PushInteger(Word16(F(a, b)));
}
int And(int a, int b) { return a & b; }
int Or(int a, int b) { return a | b; }
// Bit n - 1 (bits 1-16 from the lowest); n below 1 counts as 1, and n above
// 16 leaves the value alone.
int BitOf(int n) { return n > 16 ? 0 : 1 << ((n < 1 ? 1 : n) - 1); }
int SetBit(int value, int n) { return value | BitOf(n); }
int ResetBit(int value, int n) { return value & ~BitOf(n); }

void BitNot(Machine& m, const Args&) { m.stack.PushInteger(Word16(~interp::TakeInteger(m))); }

void TestAnd(Machine& m, const Args&) {
  const int b = interp::TakeInteger(m);
  const int a = interp::TakeInteger(m);
  m.stack.PushLogical((a & b) != 0 ? 1 : 0);
}

void TestOr(Machine& m, const Args&) {
  const int b = interp::TakeInteger(m);
  const int a = interp::TakeInteger(m);
  m.stack.PushLogical(a != 0 || b != 0 ? 1 : 0);
}

// ---- Conversions ----

// NTOL(number): the number truncated to a whole number is not 0.
void Ntol(Machine& m, const Args&) {
  const EvalStack::Number n = interp::TakeNumber(m);
  m.stack.PushLogical((n.is_integer ? n.i : DoubleToInt32(n.d)) != 0 ? 1 : 0);
}

void Lton(Machine& m, const Args&) { GiveNumber(m, interp::TakeLogical(m) != 0 ? 1.0 : 0.0); }

void Ltoc(Machine& m, const Args&) { interp::GiveText(m, interp::TakeLogical(m) != 0 ? "Y" : "N"); }

// TOINT and WORD: a number truncated (and saturated to 32 bits), or a date's
// day number, kept to its low 16 bits; anything else raises 99.
void ToInt(Machine& m, const Args&) {
  const Value& v = m.stack.Pop();
  std::int32_t n;
  switch (v.tag) {
    case Tag::kInteger:
      n = v.word;
      break;
    case Tag::kNumeric:
      n = DoubleToInt32(v.number);
      break;
    case Tag::kDate:
      n = v.date;
      break;
    default:
      Raise(err::kWrongKind);
  }
  m.stack.PushInteger(Word16(static_cast<int>(n & 0xFFFF)));
}

// TONUM: a number as a Numeric, a date as its day number; else 99.
void ToNum(Machine& m, const Args&) {
  const Value& v = m.stack.Pop();
  double d;
  switch (v.tag) {
    case Tag::kInteger:
      d = v.word;
      break;
    case Tag::kNumeric:
      d = v.number;
      break;
    case Tag::kDate:
      d = v.date;
      break;
    default:
      Raise(err::kWrongKind);
  }
  GiveNumber(m, d);
}

// Keeps the statement registers that the display text reads and writes, and
// puts them back when it goes, whether the text was made or an error raised.
class DisplayRegisters {
 public:
  explicit DisplayRegisters(interp::Registers& regs)
      : regs_(regs), width_(regs.expr_width), param_(regs.stmt_param) {}
  ~DisplayRegisters() {
    regs_.expr_width = width_;
    regs_.stmt_param = param_;
  }
  DisplayRegisters(const DisplayRegisters&) = delete;
  DisplayRegisters& operator=(const DisplayRegisters&) = delete;

 private:
  interp::Registers& regs_;
  int width_;
  std::int16_t param_;
};

// TOSTRING(value): the display text of ? with the recorded width 17, so a
// number shows in 17 columns whatever fields the statement read. The
// statement's own registers are as they were afterwards.
void ToString(Machine& m, const Args&) {
  std::string text;
  {
    const DisplayRegisters kept(m.regs);
    m.regs.expr_width = kDefaultNumberWidth;
    text = m.ValueToText();
  }
  interp::GiveText(m, text);
}

// ---- TOMONEY ----

// The string resources of the amount in words.
struct WordResource {
  int number;
  std::string_view text;
};
constexpr WordResource kWordResources[] = {
    {79, "ONE "},       {80, "TWO "},      {81, "THREE "},     {82, "FOUR "},
    {83, "FIVE "},      {84, "SIX "},      {85, "SEVEN "},     {86, "EIGHT "},
    {87, "NINE "},      {88, "TEN "},      {89, "ELEVEN "},    {90, "TWELVE "},
    {91, "THIRTEEN "},  {92, "FOURTEEN "}, {93, "FIFTEEN "},   {94, "SIXTEEN "},
    {95, "SEVENTEEN "}, {96, "EIGHTEEN "}, {97, "NINETEEN "},  {98, "TWENTY "},
    {99, "THIRTY "},    {100, "FORTY "},   {101, "FIFTY "},    {102, "SIXTY "},
    {103, "SEVENTY "},  {104, "EIGHTY "},  {105, "NINETY "},   {106, "THOUSAND "},
    {107, "MILLION "},  {108, "BILLION "}, {109, "TRILLION "}, {129, "HUNDRED "},
    {130, "ZERO "},
};
constexpr int kOnesResource = 78;    // + 1-19
constexpr int kTensResource = 96;    // + 2-9
constexpr int kScaleResource = 105;  // + level 1-4
constexpr int kHundredResource = 129;
constexpr int kZeroResource = 130;
constexpr int kScaleLevels = 4;  // up to TRILLION: amounts below 10^15
// Not a resource: the mark of a negative amount, whose groups had no words.
constexpr std::string_view kMinus = "MINUS ";

constexpr std::string_view Resource(int number) {
  for (const WordResource& r : kWordResources)
    if (r.number == number) return r.text;
  return "";
}

constexpr bool EveryWordHasItsResource() {
  for (int n = 1; n <= 19; ++n)
    if (Resource(kOnesResource + n).empty()) return false;
  for (int t = 2; t <= 9; ++t)
    if (Resource(kTensResource + t).empty()) return false;
  for (int k = 1; k <= kScaleLevels; ++k)
    if (Resource(kScaleResource + k).empty()) return false;
  return !Resource(kHundredResource).empty() && !Resource(kZeroResource).empty();
}
static_assert(EveryWordHasItsResource());

// The words of one group of three digits, 1-999.
void GroupWords(int group, std::string& out) {
  if (group >= 100) {
    out += Resource(kOnesResource + group / 100);
    out += Resource(kHundredResource);
  }
  int rest = group % 100;
  if (rest >= 20) {
    out += Resource(kTensResource + rest / 10);
    rest %= 10;
  }
  if (rest >= 1) out += Resource(kOnesResource + rest);
}

// The amount in words with its cents: "ONE THOUSAND TWO HUNDRED THIRTY FOUR
// AND 50/100 DOLLARS". The amount is rounded to cents first, so 1.999 is TWO
// AND NO/100. An amount whose words would need a scale above TRILLION, or that
// is not finite, raises 6: no resource names it.
std::string MoneyText(double amount, std::string_view connector, std::string_view suffix) {
  if (!std::isfinite(amount)) Raise(err::kBadArgument);
  const std::string rounded = RoundedText(std::fabs(amount), 2);  // "1234.50"
  const std::size_t point = rounded.size() - 3;
  const std::string_view whole = std::string_view(rounded).substr(0, point);
  const std::string_view cents = std::string_view(rounded).substr(point + 1);
  if (whole.size() > 3 * (kScaleLevels + 1)) Raise(err::kBadArgument);
  std::string words;
  if (amount < 0 && rounded.find_first_not_of("0.") != std::string::npos) words += kMinus;
  if (whole == "0") {
    words += Resource(kZeroResource);
  } else {
    // Groups of three digits from the highest; the first may be shorter.
    std::size_t start = 0;
    std::size_t length = (whole.size() - 1) % 3 + 1;
    for (int level = static_cast<int>((whole.size() - 1) / 3); level >= 0; --level) {
      int group = 0;
      for (char c : whole.substr(start, length)) group = group * 10 + (c - '0');
      if (group != 0) {
        GroupWords(group, words);
        if (level > 0) words += Resource(kScaleResource + level);
      }
      start += length;
      length = 3;
    }
  }
  words += connector;
  words += cents == "00" ? std::string_view("NO") : cents;
  words += suffix;
  return words;
}

// TOMONEY(amount [, connector, suffix]): connector "AND " and suffix
// "/100 DOLLARS" by default. The two are given together: a call with two
// arguments takes the amount as the connector text, which is not one: 111.
void ToMoney(Machine& m, const Args& a) {
  if (a.count == 2) {
    interp::DropArguments(m, a);
    Raise(err::kNotAString);
  }
  std::string connector = "AND ";
  std::string suffix = "/100 DOLLARS";
  if (a.count >= 3) {
    suffix = std::string(interp::TakeText(m));
    connector = std::string(interp::TakeText(m));
  }
  const double amount = interp::TakeDouble(m);
  interp::GiveText(m, MoneyText(amount, connector, suffix));
}

constexpr interp::FunctionRow kRows[] = {
    {3, Str},                  // STR(number [, width [, decimals]])
    {20, ToMoney},             // TOMONEY(amount [, connector, suffix])
    {24, Ltoc},                // LTOC(logical): "Y" or "N"
    {62, Nrange},              // NRANGE(number, low, high)
    {72, Ntol},                // NTOL(number): whole part nonzero
    {88, Int},                 // INT(number)
    {89, Val},                 // VAL(text)
    {103, Extreme<false>},     // MIN(a, b)
    {104, Extreme<true>},      // MAX(a, b)
    {117, Unary<Log>},         // LOG(x): natural logarithm
    {118, Unary<Log10>},       // LOG10(x)
    {119, Unary<Exp>},         // EXP(x)
    {120, NatE},             // NATE()
    {121, Frac},               // FRAC(number)
    {122, Unary<Sqrt>},        // SQRT(x)
    {124, Pi},              // PI()
    {125, Unary<Sin>},         // SIN(radians)
    {126, Unary<Cos>},         // COS(radians)
    {127, Unary<Tan>},         // TAN(radians)
    {128, Unary<Asin>},        // ASIN, ARCSIN(x)
    {129, Unary<Acos>},        // ACOS, ARCCOS(x)
    {130, Unary<Atan>},        // ATAN, ARCTAN(x)
    {131, Abs},                // ABS(number)
    {132, Round},              // ROUND(number [, decimals])
    {143, Lton},               // LTON(logical): 1.0 or 0.0
    {155, Mod},                // MOD(dividend, divisor)
    {158, BitPair<And>},       // BITAND(a, b)
    {159, BitPair<Or>},        // BITOR(a, b)
    {161, Random},             // RANDOM([reseed])
    {168, BitNot},             // BITNOT(a)
    {169, TestAnd},            // TESTAND(a, b): a common bit is set
    {170, TestOr},             // TESTOR(a, b): either is nonzero
    {171, BitPair<SetBit>},    // SETBIT(value, n)
    {172, BitPair<ResetBit>},  // BITRESET(value, n)
    {198, Unary<Dtor>},        // DTOR(degrees)
    {199, Unary<Rtod>},        // RTOD(radians): four decimals
    {203, Sign},               // SIGN(number): -1 or 1
    {204, Unary<Floor>},       // FLOOR(x)
    {205, Unary<Ceiling>},     // CEILING(x)
    {242, ToInt},              // TOINT, WORD(number or date)
    {243, ToNum},              // TONUM(number or date)
    {246, ToString},           // TOSTRING(value): its display text
};

}  // namespace

void StrTextTo(std::string& out, double value, int width, int decimals, int decimals_setting) {
  if (width < 1 || width > kStrMaxWidth) {
    out.assign(1, '0');
  } else if (value == 0.0) {
    out.assign(static_cast<std::size_t>(width - 1), ' ');
    out.push_back('0');
  } else {
    FormatNumberTo(out, value, width, decimals, /*terminate=*/true, decimals_setting);
  }
}

std::string StrText(double value, int width, int decimals, int decimals_setting) {
  std::string text;
  StrTextTo(text, value, width, decimals, decimals_setting);
  return text;
}

std::span<const interp::FunctionRow> NumberFunctions() { return kRows; }

}  // namespace kr::functions
