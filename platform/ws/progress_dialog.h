// The progress dialog that long table operations fill: a modeless box with
// the operation's text as its caption, a bar and the percentage done.
#ifndef KR_PLATFORM_WS_PROGRESS_DIALOG_H_
#define KR_PLATFORM_WS_PROGRESS_DIALOG_H_

#include <cstdint>
#include <string_view>

#include "platform/ws/window_system.h"

namespace kr::ws {

class ProgressDialog {
 public:
  explicit ProgressDialog(WindowSystem& ws) : ws_(ws) {}
  ~ProgressDialog();
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  // Opens (text given and total > 0; an open dialog is destroyed first),
  // closes (done and total both 0) or advances (otherwise, when open: the
  // bar is painted at once) the dialog. owner: the main window, which gets
  // the focus back when the dialog opens.
  void Show(WindowId owner, const char* text, std::int32_t done, std::int32_t total);

  WindowId window() const { return window_; }
  std::int32_t done() const { return done_; }
  std::int32_t total() const { return total_; }

  // Where the bar ends (client x, one past its last column) for done of
  // total: never left of the frame's inside nor past it.
  static int BarRight(std::int32_t done, std::int32_t total);
  // The percentage shown (not clamped: more than done shows above 100).
  static int Percent(std::int32_t done, std::int32_t total);

 private:
  static LResult Proc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp);
  void Paint(WindowId w);
  WindowSystem& ws_;
  WindowId window_ = 0;
  std::int32_t done_ = 0;
  std::int32_t total_ = 0;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_PROGRESS_DIALOG_H_
