// Message boxes, laid out from the measures of the system font: the icon at
// the left, the text beside it broken into lines that fit three quarters of
// the desktop, the buttons centred in a row below.
#include "platform/ws/message_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ws/controls_internal.h"

namespace kr::ws {

namespace {

constexpr int kIconId = 20;
// IsMessageBox recognises a box by its STATIC child with this id, so the template built in
// MessageBox and that check have to agree.
constexpr int kTextId = 0xFFFF;

// The '&' marks the mnemonic and is not drawn, which is why MessageBox strips it before measuring.
// An unknown id gives an empty label.
const char* Label(int id) {
  switch (id) {
    case kIdOk: return "OK";
    case kIdCancel: return "Cancel";
    case kIdAbort: return "&Abort";
    case kIdRetry: return "&Retry";
    case kIdIgnore: return "&Ignore";
    case kIdYes: return "&Yes";
    case kIdNo: return "&No";
    default: return "";
  }
}

// Fills the background, then draws the shape scaled to the client area. With 32 by 32 pixels the
// octagon's corners are cut at 32 * 3 / 10 = 9, and the exclamation mark has its stem in rows 10
// to 22 and its dot in rows 25 to 29. A kind that matches no case leaves plain background.
void PaintIcon(WindowSystem& ws, WindowId w) {
  PaintScope scope = ws.BeginPaint(w);
  Surface& s = scope.surface();
  Rect rc = ws.ClientRect(w);
  s.FillRect(rc, SolidBrush(ws.SysColor(syscolor::kWindow)));
  // MessageBox stores the icon bits in this word while the dialog initialises.
  const unsigned kind = static_cast<unsigned>(ws.GetWord(w, 0));
  const Color black{0, 0, 0};
  const Color white{255, 255, 255};
  s.SelectPen(Pen{PenStyle::kSolid, 1, black});
  // Without this the character's cell would be filled and cover part of the ellipse behind it.
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  Font bold = Font::Stock(StockFont::kNone);
  bold.height = rc.height() * 3 / 4;
  bold.weight = kWeightBold;
  bold.face = "Helv";
  s.SelectFont(bold);
  // Centres the text by its measured extent, so the font has to be selected before the call.
  auto glyph = [&](std::string_view g, Color c) {
    Size e = s.TextExtent(g);
    s.SetTextColor(c);
    s.DrawText({(rc.width() - e.width) / 2, (rc.height() - e.height) / 2}, g);
  };
  switch (kind) {
    case mb::kIconHand: {
      // A red octagon with a white bar.
      int a = rc.width() * 3 / 10;
      Point p[8] = {{a, 0}, {rc.width() - a, 0}, {rc.width(), a}, {rc.width(), rc.height() - a},
                    {rc.width() - a, rc.height()}, {a, rc.height()}, {0, rc.height() - a}, {0, a}};
      s.SelectBrush(SolidBrush(Rgb(255, 0, 0)));
      s.DrawPolygon(p);
      s.FillRect({6, rc.height() / 2 - 3, rc.width() - 6, rc.height() / 2 + 3}, SolidBrush(white));
      break;
    }
    case mb::kIconQuestion:
      s.SelectBrush(SolidBrush(white));
      s.DrawEllipse(rc);
      glyph("?", Rgb(0, 0, 255));
      break;
    case mb::kIconExclamation: {
      Point p[3] = {{rc.width() / 2, 0}, {rc.width() - 1, rc.height() - 1}, {0, rc.height() - 1}};
      s.SelectBrush(SolidBrush(Rgb(255, 255, 0)));
      s.DrawPolygon(p);
      int cx = rc.width() / 2;
      s.FillRect({cx - 2, rc.height() / 3, cx + 2, rc.height() * 3 / 4 - 2}, SolidBrush(black));
      s.FillRect({cx - 2, rc.height() * 3 / 4 + 1, cx + 2, rc.height() * 3 / 4 + 5}, SolidBrush(black));
      break;
    }
    case mb::kIconAsterisk:
      s.SelectBrush(SolidBrush(Rgb(0, 0, 255)));
      s.DrawEllipse(rc);
      glyph("i", white);
      break;
    default:
      break;
  }
}

LResult IconProc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  if (m == msg::kPaint) {
    PaintIcon(ws, w);
    return 0;
  }
  if (m == msg::kCreate) ws.Invalidate(w);
  if (m == msg::kGetDlgCode) return dlgc::kStatic;
  // Lets the mouse through to the window beneath, so the icon never takes a click.
  if (m == msg::kNcHitTest) return hit::kTransparent;
  return ws.DefWindowProc(w, m, wp, lp);
}

// Breaks text into lines at '\n' and between words so that each fits width.
std::vector<std::string> BreakLines(Fonts& fonts, const Font& font, std::string_view text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    std::string para(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::string line;
    std::size_t i = 0;
    do {
      std::size_t sp = para.find(' ', i);
      // The word keeps its trailing space, so joining words needs no separator. If "one two" does
      // not fit, "one " is trimmed and stored as "one", and "two" starts the next line.
      std::string word = para.substr(i, sp == std::string::npos ? std::string::npos : sp - i + 1);
      // The check for an empty line lets an overlong word through; the loop then moves on in every
      // pass.
      if (!line.empty() && fonts.TextExtent(font, line + word).width > width) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        line.clear();
      }
      line += word;
      i += word.size();
    } while (i < para.size());
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

}  // namespace

bool IsMessageBox(WindowSystem& ws, WindowId w) {
  const WindowId text = IsDialog(ws, w) ? GetDlgItem(ws, w, kTextId) : 0;
  return text != 0 && ws.ClassName(text) == "STATIC";
}

// Unknown sets fall back to OK alone, so the list is never empty; MessageBox relies on that when
// it computes ids.size() - 1.
std::vector<int> MessageBoxButtons(unsigned type) {
  switch (type & mb::kTypeMask) {
    case mb::kOkCancel: return {kIdOk, kIdCancel};
    case mb::kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case mb::kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case mb::kYesNo: return {kIdYes, kIdNo};
    case mb::kRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

// Measures the text and buttons, builds a dialog template in pixels, disables other windows where
// the type asks for it, and runs the dialog until it ends. The windows it disabled are enabled
// again before the answer is returned.
int MessageBox(WindowSystem& ws, WindowId owner, std::string_view text, std::string_view caption,
               unsigned type) {
  // The STATIC and BUTTON classes used by the template have to exist before the dialog is created.
  RegisterControlClasses(ws, nullptr);
  if (!ws.IsClassRegistered(kMessageBoxIconClass)) {
    WindowClass wc;
    wc.name = kMessageBoxIconClass;
    wc.proc = IconProc;
    wc.extra_bytes = 1;
    ws.RegisterClass(wc);
  }
  const Font font = Font::Stock(StockFont::kSystem);
  const TextMetrics tm = ws.fonts().Metrics(font);
  const int cw = std::max(1, tm.ave_char_width);
  const int ch = std::max(1, tm.height);
  const unsigned icon = type & mb::kIconMask;
  // Only the four known values count; other icon bits draw nothing and reserve no space.
  const bool has_icon = icon == mb::kIconHand || icon == mb::kIconQuestion || icon == mb::kIconExclamation ||
                        icon == mb::kIconAsterisk;
  const int margin = 2 * cw;
  const int icon_size = 32;
  // Room for the icon is taken off whether or not there is one. On a 640 pixel desktop with cw = 8
  // that leaves 480 - 32 - 32 = 416 for the text, and never less than 8 average characters.
  std::vector<std::string> lines =
      BreakLines(ws.fonts(), font, text, std::max(8 * cw, ws.desktop_size().width * 3 / 4 - 2 * margin - icon_size));
  int text_w = 0;
  for (const std::string& l : lines) text_w = std::max(text_w, ws.fonts().TextExtent(font, l).width);
  const int text_h = static_cast<int>(lines.size()) * ch;
  const std::vector<int> ids = MessageBoxButtons(type);
  // All buttons get the width of the widest label plus padding, so the row can be computed from
  // their number alone.
  int bw = 6 * cw;
  for (int id : ids) bw = std::max(bw, ws.fonts().TextExtent(font, StripMnemonic(Label(id))).width + 2 * cw);
  const int bh = ch * 7 / 4;
  const int gap = 2 * cw;
  const int row_w = static_cast<int>(ids.size()) * bw + (static_cast<int>(ids.size()) - 1) * gap;
  const int text_x = margin + (has_icon ? icon_size + margin : 0);
  const int body_h = std::max(text_h, has_icon ? icon_size : 0);
  std::string shown_caption = caption.empty() ? std::string("Error") : std::string(caption);
  // The widest of text, button row and caption decides, and the desktop's width then caps it.
  int width = std::max({text_x + text_w + margin, row_w + 2 * margin,
                        ws.fonts().TextExtent(font, shown_caption).width + 4 * cw});
  width = std::min(width, ws.desktop_size().width);
  const int height = margin + body_h + margin + bh + margin * 3 / 4;

  DialogTemplate t;
  t.caption = shown_caption;
  t.pixels = true;
  t.centred = true;
  t.rect = {0, 0, width, height};
  t.style = ws_style::kPopup | ws_style::kCaption | ws_style::kSysMenu;
  if (has_icon) t.items.push_back({kMessageBoxIconClass, "", kIconId, {margin, margin, icon_size, icon_size}, 0});
  std::string joined;
  // The lines are joined with '\n' again, and the control's no-wrap style keeps it from breaking
  // them differently. The no-prefix style shows an '&' in the text as it is.
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
  // Centres the text against a taller icon: one 16 pixel line beside the 32 pixel icon starts 8
  // pixels lower.
  int text_y = margin + (body_h - text_h) / 2;
  t.items.push_back({"STATIC", joined, kTextId, {text_x, text_y, width - text_x - margin / 2, text_h}, ss::kLeftNoWordWrap | ss::kNoPrefix});
  // Clamped to the last button: mb::kDefButton3 on a Yes/No box gives min(2, 1) = 1, which is No.
  const std::size_t def = std::min<std::size_t>((type & mb::kDefMask) >> 8, ids.size() - 1);
  int x = (width - row_w) / 2;
  const int y = margin + body_h + margin;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    Style s = (i == def ? bs::kDefPushButton : bs::kPushButton) | ws_style::kTabStop | (i == 0 ? ws_style::kGroup : 0);
    t.items.push_back({"BUTTON", Label(ids[i]), ids[i], {x, y, bw, bh}, s});
    x += bw + gap;
  }
  const bool has_cancel = std::find(ids.begin(), ids.end(), kIdCancel) != ids.end();
  // 0 stands for no answer: a Yes/No or Abort/Retry/Ignore box can only be left through one of its
  // buttons.
  const int escape_answer = has_cancel ? kIdCancel : ids.size() == 1 ? kIdOk : 0;

  // Boxes without an owner, and the task- and system-modal ones, hold every
  // other window of the program until answered.
  std::vector<WindowId> held;
  if (owner == 0 || (type & mb::kModeMask) != 0) {
    for (WindowId top : ws.Children(0)) {
      // Windows that are already disabled are not recorded, so they stay disabled afterwards. The
      // owner's own top-level window is left out, as the dialog deals with its owner.
      if (ws.IsEnabled(top) && (owner == 0 || ws.TopLevelOf(owner) != top)) {
        ws.EnableWindow(top, false);
        held.push_back(top);
      }
    }
  }
  const int def_id = ids[def];
  std::intptr_t r = DialogBox(ws, owner, t, [&](WindowSystem& s, WindowId dlg, MessageId m, WParam wp, LParam) {
    if (m == msg::kInitDialog) {
      if (has_icon) s.SetWord(GetDlgItem(s, dlg, kIconId), 0, icon);
      // Grays Close where Esc has no answer either.
      if (escape_answer == 0) s.EnableSystemCommand(dlg, sc::kClose, false);
      s.Send(dlg, dm::kSetDefId, static_cast<WParam>(def_id), 0);
      FocusDlgItem(s, dlg, GetDlgItem(s, dlg, def_id));
      // Returning false keeps the dialog from moving the focus off the default button just chosen.
      return false;
    }
    if (m == msg::kCommand) {
      int id = LowWord(static_cast<std::intptr_t>(wp));
      // Esc and the Close box arrive as kIdCancel even if the box has no such button; the id is
      // then replaced by the escape answer or swallowed.
      if (id == kIdCancel && !has_cancel) {
        if (escape_answer != 0) EndDialog(s, dlg, escape_answer);
        return true;
      }
      if (std::find(ids.begin(), ids.end(), id) != ids.end()) EndDialog(s, dlg, id);
      return true;
    }
    return false;
  });
  for (WindowId w : held) {
    // A held window may have been destroyed while the box was up.
    if (ws.IsWindow(w)) ws.EnableWindow(w, true);
  }
  return static_cast<int>(r);
}

}  // namespace kr::ws
