// Static text and frames, the registration of the control classes, and the
// helpers the controls share (mnemonic text, the focus mark).
#include <algorithm>
#include <vector>

#include "platform/ws/controls.h"
#include "platform/ws/controls_internal.h"

namespace kr::ws {

// Folds a to z and the bytes 0xE0 to 0xFE by subtracting 0x20, which fits the Latin-1 layout. 0xF7
// is left out because it is the division sign there, not a letter, and 0xFF because it has no
// capital in that set.
char UpperByte(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) u = static_cast<unsigned char>(u - 0x20);
  return static_cast<char>(u);
}

// "&Name" gives "Name" with the mark at 0, and "A&&B" gives "A&B" with no mark (-1). Only the
// first marked letter is reported, though later single ampersands are dropped as well; one at the
// very end stays as text. The position counts bytes in the stripped result, not in the input.
std::string StripMnemonic(std::string_view text, int* mnemonic_at) {
  std::string out;
  int at = -1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      if (text[i] != '&' && at < 0) at = static_cast<int>(out.size());
    }
    out += text[i];
  }
  if (mnemonic_at != nullptr) *mnemonic_at = at;
  return out;
}

char MnemonicOf(std::string_view text) {
  int at = -1;
  std::string plain = StripMnemonic(text, &at);
  return at < 0 ? 0 : UpperByte(plain[static_cast<std::size_t>(at)]);
}

// color paints the underline only; the text uses the surface's current text color, so the caller
// sets the font and that color first.
void DrawMnemonicText(Surface& s, Point p, std::string_view text, bool prefix, Color color) {
  if (!prefix) {
    s.DrawText(p, text);
    return;
  }
  int at = -1;
  std::string plain = StripMnemonic(text, &at);
  s.DrawText(p, plain);
  if (at >= 0) {
    // Measuring the text up to the letter and then through it gives the underline's two ends. A
    // letter at 0 in a 7-pixel font is underlined from x to x + 7, one pixel high, just below the
    // baseline.
    int x0 = p.x + s.TextExtent(std::string_view(plain).substr(0, static_cast<std::size_t>(at))).width;
    int x1 = p.x + s.TextExtent(std::string_view(plain).substr(0, static_cast<std::size_t>(at) + 1)).width;
    int y = p.y + s.Metrics().ascent + 1;
    s.FillRect({x0, y, x1, y + 1}, SolidBrush(color));
  }
}

// The null brush leaves what is already drawn inside the rectangle visible. The dotted pen and
// that brush stay selected on the surface afterwards.
void DrawFocusRect(Surface& s, const Rect& r) {
  s.SelectPen(Pen{PenStyle::kDot, 1, Color{0, 0, 0}});
  s.SelectBrush(Brush{BrushStyle::kNull, {}});
  s.DrawRectangle(r);
}

// The control's id travels in wParam, its window in the low word of lParam and the code in the
// high word. The parent's handler runs before Send returns and may destroy w, so callers must not
// count on the control afterwards.
void NotifyParent(WindowSystem& ws, WindowId w, int code) {
  WindowId parent = ws.Parent(w);
  if (parent == 0) parent = ws.Owner(w);
  if (parent == 0) return;
  ws.Send(parent, msg::kCommand, static_cast<WParam>(ws.ControlId(w)), MakeLParam(w, code));
}

// ---- Static text -------------------------------------------------------------------

namespace {

void PaintStatic(WindowSystem& ws, WindowId w) {
  PaintScope scope = ws.BeginPaint(w);
  Surface& s = scope.surface();
  Rect rc = ws.ClientRect(w);
  Style style = ws.GetStyle(w);
  Style kind = style & ss::kTypeMask;
  Color black{0, 0, 0};
  Color gray = ws.SysColor(syscolor::kBtnShadow);
  Color white{255, 255, 255};
  switch (kind) {
    case ss::kBlackRect: s.FillRect(rc, SolidBrush(black)); return;
    case ss::kGrayRect: s.FillRect(rc, SolidBrush(gray)); return;
    case ss::kWhiteRect: s.FillRect(rc, SolidBrush(white)); return;
    case ss::kBlackFrame: s.FrameRect(rc, SolidBrush(black)); return;
    case ss::kGrayFrame: s.FrameRect(rc, SolidBrush(gray)); return;
    case ss::kWhiteFrame: s.FrameRect(rc, SolidBrush(white)); return;
    case ss::kIcon: return;
    default: break;
  }
  s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kWindow)));
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  Color ink = ws.IsEnabled(w) ? ws.SysColor(syscolor::kWindowText) : ws.SysColor(syscolor::kGrayText);
  s.SetTextColor(ink);
  const bool prefix = (style & ss::kNoPrefix) == 0;
  const int line_h = std::max(1, s.Metrics().height);
  // Lines break at '\n' and, for the word-wrapping kinds, between words
  // that do not fit.
  std::string text = ws.Title(w);
  const bool wrap = kind == ss::kLeft || kind == ss::kCenter || kind == ss::kRight;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets an empty title, or one that ends in a line break, still produce its final empty
  // line; substr at exactly size() is valid.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.pop_back();
    if (!wrap) {
      lines.push_back(para);
    } else {
      std::string line;
      std::size_t i = 0;
      while (i < para.size()) {
        std::size_t sp = para.find(' ', i);
        // Each word keeps its following space, so it is at least one byte long and the loop always
        // advances, even over runs of spaces.
        std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i + 1);
        std::string trial = line + word;
        // A word goes to the next line only if the current one already has text, so a word wider
        // than the control gets a line to itself instead of being split. In a 70-pixel control
        // with 7-pixel letters, "the file " takes 63 and adding "is " would make 84, so the line
        // breaks there.
        if (!line.empty() && s.TextExtent(StripMnemonic(trial)).width > rc.width()) {
          lines.push_back(line);
          line = word;
        } else {
          line = trial;
        }
        i += word.size();
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      lines.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  int y = 0;
  for (const std::string& line : lines) {
    // Width is measured on the text as drawn, without its mnemonic marks; otherwise centered and
    // right-aligned lines would sit too far left.
    int width = s.TextExtent(prefix ? StripMnemonic(line) : line).width;
    int x = kind == ss::kCenter ? (rc.width() - width) / 2 : kind == ss::kRight ? rc.width() - width : 0;
    DrawMnemonicText(s, {x, y}, line, prefix, ink);
    y += line_h;
  }
}

}  // namespace

LResult StaticProc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  switch (m) {
    case msg::kCreate:
      ws.Invalidate(w);
      return 0;
    case msg::kPaint:
      PaintStatic(ws, w);
      return 0;
    case msg::kEraseBackground:
      return 1;
    case msg::kGetDlgCode:
      return dlgc::kStatic;
    case msg::kNcHitTest:
      // Given for every point, so a static control claims no part of its area for the mouse.
      return hit::kTransparent;
    case msg::kSetText: {
      // The default handler has to store the new title first, because PaintStatic reads it back
      // from the window.
      LResult r = ws.DefWindowProc(w, m, wp, lp);
      ws.Invalidate(w);
      return r;
    }
    case msg::kEnable:
      ws.Invalidate(w);
      return 0;
    default:
      return ws.DefWindowProc(w, m, wp, lp);
  }
}

// "BUTTON" stands for the whole set: if it is registered, nothing is done and the result is false.
// clipboard is kept as a plain pointer in the edit procedure, so it must outlive the use of that
// class.
bool RegisterControlClasses(WindowSystem& ws, Clipboard* clipboard) {
  if (ws.IsClassRegistered("BUTTON")) return false;
  // The button, list and edit procedures each hold a reference, which keeps the store alive as
  // long as any of them exists. Static controls keep no state and do without it.
  auto store = std::make_shared<ControlStore>();  // shared by the classes' procedures
  WindowClass button;
  button.name = "BUTTON";
  button.proc = [store](WindowSystem& s, WindowId w, MessageId m, WParam wp, LParam lp) {
    return ButtonProc(*store, s, w, m, wp, lp);
  };
  button.style = cs_style::kDblClks;
  button.extra_bytes = 1;
  button.background = syscolor::kWindow + 1;
  ws.RegisterClass(button);
  WindowClass stat;
  stat.name = "STATIC";
  stat.proc = StaticProc;
  stat.extra_bytes = 1;
  ws.RegisterClass(stat);
  WindowClass list;
  list.name = "LISTBOX";
  list.proc = [store](WindowSystem& s, WindowId w, MessageId m, WParam wp, LParam lp) {
    return ListBoxProc(*store, s, w, m, wp, lp);
  };
  list.style = cs_style::kDblClks;
  list.extra_bytes = 1;
  ws.RegisterClass(list);
  WindowClass edit;
  edit.name = "EDIT";
  edit.proc = [store, clipboard](WindowSystem& s, WindowId w, MessageId m, WParam wp, LParam lp) {
    return EditProc(*store, clipboard, s, w, m, wp, lp);
  };
  edit.style = cs_style::kDblClks;
  edit.extra_bytes = 1;
  edit.cursor = PointerShape::kIBeam;
  ws.RegisterClass(edit);
  return true;
}

}  // namespace kr::ws
