// The standard controls: push buttons, check boxes, radio buttons, static
// text, list boxes and edit boxes, as window classes with their own window
// procedures. A control tells its parent what happened with msg::kCommand
// (wParam: the control id; lParam: MakeLParam(control window, notification)),
// and is driven by the control messages below. The numbers of the messages,
// styles and notifications are the ones programs were written against.
//
// RegisterControlClasses registers the classes "BUTTON", "STATIC", "LISTBOX"
// and "EDIT" once per window system; the dialog manager does it by itself
// when the program has not.
#ifndef KR_PLATFORM_WS_CONTROLS_H_
#define KR_PLATFORM_WS_CONTROLS_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ws/window_system.h"

namespace kr::ws {

// The text clipboard the edit boxes cut to and paste from; the host gives
// one (the Qt host's clipboard, or MemoryClipboard in tests).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string Text() = 0;
  virtual void SetText(std::string_view text) = 0;
};

// A clipboard that only lives in memory.
class MemoryClipboard : public Clipboard {
 public:
  std::string Text() override { return text_; }
  void SetText(std::string_view text) override { text_ = std::string(text); }

 private:
  std::string text_;
};

// A clipboard reached through two functions: the shell hands the Qt host's
// ClipboardText and SetClipboardText to the edit boxes this way.
class CallbackClipboard : public Clipboard {
 public:
  CallbackClipboard(std::function<std::string()> get, std::function<void(std::string_view)> set)
      : get_(std::move(get)), set_(std::move(set)) {}
  std::string Text() override { return get_ ? get_() : std::string(); }
  void SetText(std::string_view text) override {
    if (set_) set_(text);
  }

 private:
  std::function<std::string()> get_;
  std::function<void(std::string_view)> set_;
};

// Registers the control classes; clipboard may be null (cut and copy then
// do nothing and paste pastes nothing). False when they were registered
// already (the first clipboard stays).
bool RegisterControlClasses(WindowSystem& ws, Clipboard* clipboard);

// Sends msg::kCommand with a notification code to w's parent.
void NotifyParent(WindowSystem& ws, WindowId w, int code);

// Answers of msg::kGetDlgCode: what a control wants of the dialog keys.
namespace dlgc {
inline constexpr LResult kWantArrows = 0x0001;
inline constexpr LResult kWantTab = 0x0002;
inline constexpr LResult kWantAllKeys = 0x0004;
inline constexpr LResult kHasSetSel = 0x0008;
inline constexpr LResult kDefPushButton = 0x0010;
inline constexpr LResult kUndefPushButton = 0x0020;
inline constexpr LResult kRadioButton = 0x0040;
inline constexpr LResult kWantChars = 0x0080;
inline constexpr LResult kStatic = 0x0100;
inline constexpr LResult kButton = 0x2000;
}  // namespace dlgc

// ---- Buttons ------------------------------------------------------------------

namespace bs {  // the low four style bits choose the kind
inline constexpr Style kPushButton = 0x0;
inline constexpr Style kDefPushButton = 0x1;
inline constexpr Style kCheckBox = 0x2;
inline constexpr Style kAutoCheckBox = 0x3;
inline constexpr Style kRadioButton = 0x4;
inline constexpr Style k3State = 0x5;
inline constexpr Style kAuto3State = 0x6;
inline constexpr Style kGroupBox = 0x7;
inline constexpr Style kUserButton = 0x8;  // drawn by the parent on bn::kPaint, kHilite, kUnhilite, kDisable
inline constexpr Style kAutoRadioButton = 0x9;
inline constexpr Style kLeftText = 0x20;
inline constexpr Style kTypeMask = 0xF;
}  // namespace bs

namespace bm {
inline constexpr MessageId kGetCheck = msg::kUser + 0;  // answer: 0, 1 or 2
inline constexpr MessageId kSetCheck = msg::kUser + 1;  // wParam: 0, 1 or 2
inline constexpr MessageId kGetState = msg::kUser + 2;  // answer: check | 4 pushed | 8 focus
inline constexpr MessageId kSetState = msg::kUser + 3;  // wParam: 1 pushed
inline constexpr MessageId kSetStyle = msg::kUser + 4;  // wParam: the new kind; lParam: 1 redraw
}  // namespace bm

namespace bn {
inline constexpr int kClicked = 0;
inline constexpr int kPaint = 1;
inline constexpr int kHilite = 2;
inline constexpr int kUnhilite = 3;
inline constexpr int kDisable = 4;
inline constexpr int kDoubleClicked = 5;
}  // namespace bn

// ---- Static text -----------------------------------------------------------------

namespace ss {
inline constexpr Style kLeft = 0x0;
inline constexpr Style kCenter = 0x1;
inline constexpr Style kRight = 0x2;
inline constexpr Style kIcon = 0x3;
inline constexpr Style kBlackRect = 0x4;
inline constexpr Style kGrayRect = 0x5;
inline constexpr Style kWhiteRect = 0x6;
inline constexpr Style kBlackFrame = 0x7;
inline constexpr Style kGrayFrame = 0x8;
inline constexpr Style kWhiteFrame = 0x9;
inline constexpr Style kSimple = 0xB;
inline constexpr Style kLeftNoWordWrap = 0xC;
inline constexpr Style kNoPrefix = 0x80;  // '&' is shown, not a mnemonic
inline constexpr Style kTypeMask = 0xF;
}  // namespace ss

// ---- List boxes --------------------------------------------------------------------

namespace lbs {
inline constexpr Style kNotify = 0x0001;
inline constexpr Style kSort = 0x0002;
inline constexpr Style kNoRedraw = 0x0004;
inline constexpr Style kMultipleSel = 0x0008;
inline constexpr Style kHasStrings = 0x0040;
inline constexpr Style kUseTabStops = 0x0080;
inline constexpr Style kNoIntegralHeight = 0x0100;
inline constexpr Style kMultiColumn = 0x0200;  // accepted; the items are shown in one column
inline constexpr Style kWantKeyboardInput = 0x0400;
inline constexpr Style kStandard = kNotify | kSort | ws_style::kVScroll | ws_style::kBorder;
}  // namespace lbs

// lParam of the string messages: const char* (NUL-terminated); wParam of
// kGetText: the index, lParam: char* with room for kGetTextLen + 1 bytes.
namespace lb {
inline constexpr MessageId kAddString = msg::kUser + 1;     // answer: its index
inline constexpr MessageId kInsertString = msg::kUser + 2;  // wParam: index (-1: the end)
inline constexpr MessageId kDeleteString = msg::kUser + 3;  // answer: the count left
inline constexpr MessageId kResetContent = msg::kUser + 5;
inline constexpr MessageId kSetSel = msg::kUser + 6;        // multiple selection only
inline constexpr MessageId kSetCurSel = msg::kUser + 7;     // wParam: index (-1: none)
inline constexpr MessageId kGetSel = msg::kUser + 8;
inline constexpr MessageId kGetCurSel = msg::kUser + 9;
inline constexpr MessageId kGetText = msg::kUser + 10;
inline constexpr MessageId kGetTextLen = msg::kUser + 11;
inline constexpr MessageId kGetCount = msg::kUser + 12;
inline constexpr MessageId kSelectString = msg::kUser + 13;  // wParam: start after (-1: all)
inline constexpr MessageId kDir = msg::kUser + 14;
inline constexpr MessageId kGetTopIndex = msg::kUser + 15;
inline constexpr MessageId kFindString = msg::kUser + 16;    // prefix, without regard to case
inline constexpr MessageId kGetSelCount = msg::kUser + 17;
inline constexpr MessageId kSetTopIndex = msg::kUser + 24;
inline constexpr MessageId kGetItemRect = msg::kUser + 25;   // lParam: Rect*
inline constexpr MessageId kGetItemData = msg::kUser + 26;
inline constexpr MessageId kSetItemData = msg::kUser + 27;
inline constexpr LResult kErr = -1;
inline constexpr LResult kErrSpace = -2;
}  // namespace lb

namespace lbn {
inline constexpr int kErrSpace = -2;
inline constexpr int kSelChange = 1;
inline constexpr int kDblClk = 2;
inline constexpr int kSelCancel = 3;
inline constexpr int kSetFocus = 4;
inline constexpr int kKillFocus = 5;
}  // namespace lbn

// ---- Edit boxes ------------------------------------------------------------------------

namespace es {
inline constexpr Style kLeft = 0x0000;
inline constexpr Style kCenter = 0x0001;
inline constexpr Style kRight = 0x0002;
inline constexpr Style kMultiline = 0x0004;
inline constexpr Style kUppercase = 0x0008;
inline constexpr Style kLowercase = 0x0010;
inline constexpr Style kPassword = 0x0020;
inline constexpr Style kAutoVScroll = 0x0040;
inline constexpr Style kAutoHScroll = 0x0080;
inline constexpr Style kNoHideSel = 0x0100;
inline constexpr Style kReadOnly = 0x0800;
inline constexpr Style kWantReturn = 0x1000;
}  // namespace es

// Positions are byte offsets into the text; multi-line text breaks lines
// with "\r\n" (typed Enter inserts it).
namespace em {
inline constexpr MessageId kGetSel = msg::kUser + 0;   // answer: MakeLParam(start, end)
inline constexpr MessageId kSetSel = msg::kUser + 1;   // lParam: MakeLParam(start, end); end -1: the text's end; start -1: none
inline constexpr MessageId kGetRect = msg::kUser + 2;  // lParam: Rect*
inline constexpr MessageId kScroll = msg::kUser + 5;   // wParam: sb::k* line/page up/down
inline constexpr MessageId kLineScroll = msg::kUser + 6;  // lParam: MakeLParam(lines, columns)
inline constexpr MessageId kGetModify = msg::kUser + 8;
inline constexpr MessageId kSetModify = msg::kUser + 9;
inline constexpr MessageId kGetLineCount = msg::kUser + 10;
inline constexpr MessageId kLineIndex = msg::kUser + 11;  // wParam: line (-1: the caret's)
inline constexpr MessageId kLineLength = msg::kUser + 17; // wParam: a position in the line
inline constexpr MessageId kReplaceSel = msg::kUser + 18; // lParam: const char*
inline constexpr MessageId kGetLine = msg::kUser + 20;    // wParam: line; lParam: char* whose first two bytes give the room
inline constexpr MessageId kLimitText = msg::kUser + 21;  // wParam: bytes (0: the default limit)
inline constexpr MessageId kCanUndo = msg::kUser + 22;
inline constexpr MessageId kUndo = msg::kUser + 23;
inline constexpr MessageId kLineFromChar = msg::kUser + 25;  // wParam: position (-1: the caret's)
inline constexpr MessageId kSetPasswordChar = msg::kUser + 28;
inline constexpr MessageId kEmptyUndoBuffer = msg::kUser + 29;
inline constexpr MessageId kGetFirstVisibleLine = msg::kUser + 30;
}  // namespace em

namespace en {
inline constexpr int kSetFocus = 0x0100;
inline constexpr int kKillFocus = 0x0200;
inline constexpr int kChange = 0x0300;
inline constexpr int kUpdate = 0x0400;
inline constexpr int kErrSpace = 0x0500;
inline constexpr int kMaxText = 0x0501;
inline constexpr int kHScroll = 0x0601;
inline constexpr int kVScroll = 0x0602;
}  // namespace en

// The most text an edit box holds unless told otherwise.
inline constexpr int kEditDefaultLimit = 30000;

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_CONTROLS_H_
