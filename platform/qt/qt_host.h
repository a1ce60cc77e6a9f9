// The Qt host of the window system: the desktop composed from the windows'
// canvases, shown in a QRasterWindow on a desktop session (X11, Wayland, or
// Qt's VNC platform) and only kept in memory when headless; keys, the mouse,
// the window's close box and SIGTERM delivered while the system waits; the
// clipboard; screenshots.
//
// This header includes no Qt header, so the composition root can build a host
// without seeing Qt.
#ifndef KR_PLATFORM_QT_QT_HOST_H_
#define KR_PLATFORM_QT_QT_HOST_H_

#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "platform/qt/font_sizes.h"
#include "platform/qt/session.h"
#include "platform/ws/host.h"

namespace kr::qt {

struct HostOptions {
  SessionOptions session;
  FontSizes font_sizes;
  // Show the desktop in a window; off when headless unless asked for (tests
  // drive the window offscreen).
  bool show_window = true;
  bool watch_sigterm = true;  // SIGTERM becomes the end of the session
  std::string title = "tamrel";
};

class QtHost : public ws::Host, public ws::EventSource {
 public:
  // Starts Qt (or joins the session already running) and the host. The clock
  // is the one the deadlines of WaitEvents count on; it must outlive the host.
  // Fails as Session::Start does.
  static Result<std::unique_ptr<QtHost>> Start(const HostOptions& options,
                                               const ws::TickClock& clock);
  ~QtHost() override;

  ws::Fonts& fonts() override;
  ws::EventSource& events() override { return *this; }

  void CreateDesktop(ws::Size size) override;
  ws::Size desktop_size() const override;
  std::unique_ptr<ws::Canvas> CreateCanvas(ws::Size size) override;
  void Present(ws::Color background, std::span<const ws::Layer> layers,
               std::span<const ws::Rect> invert) override;
  void SetPointerShape(ws::PointerShape shape) override;
  void SetPointerPos(ws::Point desktop) override;
  void ConfinePointer(const ws::Rect* area) override;

  // Host events: key and mouse events of the window, its close box (a close
  // request), SIGTERM (the end of the session). A headless host without a
  // window gets none but the session's end, so a wait without a deadline
  // returns false at once when nothing is pending.
  bool WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) override;

  // The clipboard's text in the ANSI code page (CR LF line ends), and
  // setting it; characters the page lacks read as '?'.
  std::string ClipboardText() const;
  void SetClipboardText(std::string_view ansi);

  // The desktop as last presented.
  ws::RgbImage DesktopImage() const;
  // Writes the desktop as last presented to a PNG file; kWriteFailed when
  // the file cannot be written.
  Status SaveScreenshot(const std::string& path) const;

  ws::PointerShape pointer_shape() const;
  bool pointer_confined() const;

 private:
  struct Impl;
  explicit QtHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_QT_HOST_H_
