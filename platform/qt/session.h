// The Qt session of a process: the application object and the pinned fonts.
// Exactly one exists while the host runs; a second Start fails.
#ifndef KR_PLATFORM_QT_SESSION_H_
#define KR_PLATFORM_QT_SESSION_H_

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"

class QGuiApplication;

namespace kr::qt {

struct SessionOptions {
  bool headless = false;  // Qt's offscreen platform: no display, no window
  // A Qt platform with its options ("vnc", "vnc:size=1024x768", "xcb",
  // "wayland"); empty lets Qt choose from the environment (X11 or Wayland).
  // Ignored when headless.
  std::string platform;
  std::string font_dir = "/usr/share/fonts/truetype/dejavu";  // fonts-dejavu-core's files
  std::string app_name = "tamrel";
};

class Session {
 public:
  // Creates the application object and makes the DejaVu files the only fonts
  // the process sees. Fails with kFileNotFound when a font file is missing,
  // kNotAvailable when no display can be reached (no DISPLAY or
  // WAYLAND_DISPLAY and no platform given) or a session already exists.
  static Result<std::unique_ptr<Session>> Start(const SessionOptions& options);
  ~Session();

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool headless() const { return options_.headless; }
  const SessionOptions& options() const { return options_; }

 private:
  explicit Session(const SessionOptions& options);

  SessionOptions options_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QGuiApplication> app_;
};

// The font files the session loads, under SessionOptions::font_dir.
const std::vector<std::string>& FontFiles();

}  // namespace kr::qt

#endif  // KR_PLATFORM_QT_SESSION_H_
