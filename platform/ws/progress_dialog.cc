// The progress dialog: a frame from (9, 29) to (377, 50) in the client area,
// the bar inside it in orange, and "N%" at (182, 32).
#include "platform/ws/progress_dialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ws/controls_internal.h"
#include "platform/ws/dialog.h"

namespace kr::ws {

namespace {

// Runs a modeless progress box through one entry point, Show, which opens, advances or closes it
// according to its arguments. Show stores the counts in the object and invalidates the window;
// Proc then finds the object through window word 0, and Paint redraws the whole client area from
// the stored counts. An opening has to come first, because it fixes the total that later advances
// are measured against.
constexpr const char* kClass = "PROGRESS";
constexpr Rect kFrame{9, 29, 377, 50};

}  // namespace

LResult ProgressDialog::Proc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp) {
  // Show stores the object here only after CreateWindow returns, so a paint that finds null goes
  // to the default procedure.
  auto* self = reinterpret_cast<ProgressDialog*>(ws.GetWord(w, 0));
  if (m == msg::kPaint && self != nullptr) {
    self->Paint(w);
    return 0;
  }
  return ws.DefWindowProc(w, m, wp, lp);
}

ProgressDialog::~ProgressDialog() {
  // Word 0 of the window points at this object, so the window must not outlive it.
  if (window_ != 0 && ws_.IsWindow(window_)) ws_.DestroyWindow(window_);
}

int ProgressDialog::BarRight(std::int32_t done, std::int32_t total) {
  if (total <= 0) return kFrame.left + 1;
  double part = static_cast<double>(done) / static_cast<double>(total) * 369.0;
  // 50 of 200 gives 92.25, cut to 92, so the bar ends at 101. The clamp keeps the result within 10
  // to 376, also when done is negative or above total.
  double right = 9.0 + std::trunc(part);
  return static_cast<int>(std::clamp(right, static_cast<double>(kFrame.left + 1), static_cast<double>(kFrame.right - 1)));
}

int ProgressDialog::Percent(std::int32_t done, std::int32_t total) {
  if (total <= 0) return 0;
  double p = std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0);
  // Clamped while still a double, since converting an out-of-range double to int is undefined.
  return static_cast<int>(std::clamp(p, -2147483648.0, 2147483647.0));
}

void ProgressDialog::Paint(WindowId w) {
  PaintScope scope = ws_.BeginPaint(w);
  Surface& s = scope.surface();
  s.FillRect(ws_.ClientRect(w), SolidBrush(ws_.SysColor(syscolor::kWindow)));
  s.FrameRect(kFrame, SolidBrush(Color{0, 0, 0}));
  int right = BarRight(done_, total_);
  // A right edge of 10 means an empty bar, so nothing is filled.
  if (right > kFrame.left + 1) s.FillRect({kFrame.left + 1, kFrame.top + 1, right, kFrame.bottom - 1}, SolidBrush(Rgb(215, 95, 15)));
  s.SelectFont(ControlFont());
  s.SetBackgroundMode(BackgroundMode::kTransparent);
  s.SetTextColor(ws_.SysColor(syscolor::kWindowText));
  s.DrawText({182, 32}, std::to_string(Percent(done_, total_)) + "%");
}

void ProgressDialog::Show(WindowId owner, const char* text, std::int32_t done, std::int32_t total) {
  // Forgets a window that was destroyed elsewhere, so the steps below don't use a dead handle.
  if (window_ != 0 && !ws_.IsWindow(window_)) window_ = 0;
  if (window_ != 0 && done == 0 && total == 0) {
    ws_.DestroyWindow(window_);
    window_ = 0;
    return;
  }
  if (text != nullptr && total > 0) {
    // A second opening replaces the first dialog: the old window goes.
    if (window_ != 0) ws_.DestroyWindow(window_);
    window_ = 0;
    total_ = total;
    // An opening starts at 0 whatever done was passed.
    done_ = 0;
    if (!ws_.IsClassRegistered(kClass)) {
      WindowClass wc;
      wc.name = kClass;
      wc.proc = Proc;
      wc.extra_bytes = 1;
      ws_.RegisterClass(wc);
    }
    // 192 x 48 dialog units at (50, 51), never narrower than the frame.
    Rect du = DialogUnitsToPixels(ws_, {50, 51, 192, 48});
    Size client{std::max(du.width(), kFrame.right + 9), std::max(du.height(), kFrame.bottom + 8)};
    Style style = ws_style::kPopup | ws_style::kCaption;
    Size outer = ws_.WindowSizeForClient(style, client);
    WindowId top = owner != 0 && ws_.IsWindow(owner) ? ws_.TopLevelOf(owner) : 0;
    Point at{du.left, du.top};
    if (top != 0) at = ws_.ClientToDesktop(top, at);
    // The inner max keeps the upper bound from going below 0, as clamp requires; a box wider than
    // the desktop sits at 0.
    at.x = std::clamp(at.x, 0, std::max(0, ws_.desktop_size().width - outer.width));
    at.y = std::clamp(at.y, 0, std::max(0, ws_.desktop_size().height - outer.height));
    CreateParams p;
    p.class_name = kClass;
    p.title = text;
    p.style = style;
    p.rect = Rect::FromSize(at, outer);
    p.parent = top;
    window_ = ws_.CreateWindow(p);
    if (window_ == 0) return;
    ws_.SetWord(window_, 0, reinterpret_cast<std::intptr_t>(this));
    ws_.ShowWindow(window_, show::kShowNa);
    ws_.Invalidate(window_);
    if (top != 0) ws_.SetFocus(top);
    return;
  }
  if (window_ == 0) return;
  // The total argument is ignored here: after opening with 200, a done of 50 shows 25%.
  done_ = done;
  ws_.Invalidate(window_, nullptr, false);
  ws_.UpdateWindow(window_);
}

}  // namespace kr::ws
