// The Qt host: desktop composition, the desktop window and its input, waits,
// SIGTERM, the clipboard and screenshots.
#include "platform/qt/qt_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>
#include <cmath>
#include <deque>
#include <variant>

#include "base/error_code.h"
#include "platform/qt/canvas.h"
#include "platform/qt/key_map.h"
#include "platform/qt/text_edge.h"

namespace kr::qt {
namespace {

// The two events without data; their type in the variant is all that Deliver needs to pick the
// sink's call.
struct CloseRequest {};
struct EndSession {};
using HostEvent = std::variant<ws::KeyEvent, ws::MouseEvent, CloseRequest, EndSession>;

// Keeps three modifiers and drops the rest. The keypad flag is not lost by this: KeyEventOf reads
// it itself to choose the code.
ws::Modifiers ModifiersOf(Qt::KeyboardModifiers m) {
  return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier),
          m.testFlag(Qt::AltModifier)};
}

// Further buttons, such as back and forward, become kNone; their events are still queued.
ws::MouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return ws::MouseButton::kLeft;
    case Qt::RightButton: return ws::MouseButton::kRight;
    case Qt::MiddleButton: return ws::MouseButton::kMiddle;
    default: return ws::MouseButton::kNone;
  }
}

Qt::CursorShape CursorOf(ws::PointerShape s) {
  switch (s) {
    case ws::PointerShape::kArrow: return Qt::ArrowCursor;
    case ws::PointerShape::kIBeam: return Qt::IBeamCursor;
    case ws::PointerShape::kWait: return Qt::WaitCursor;
    case ws::PointerShape::kCross: return Qt::CrossCursor;
    case ws::PointerShape::kUpArrow: return Qt::UpArrowCursor;
    case ws::PointerShape::kSizeNwse: return Qt::SizeFDiagCursor;
    case ws::PointerShape::kSizeNesw: return Qt::SizeBDiagCursor;
    case ws::PointerShape::kSizeWe: return Qt::SizeHorCursor;
    case ws::PointerShape::kSizeNs: return Qt::SizeVerCursor;
    case ws::PointerShape::kSizeAll: return Qt::SizeAllCursor;
    case ws::PointerShape::kNo: return Qt::ForbiddenCursor;
    case ws::PointerShape::kHidden: return Qt::BlankCursor;
  }
  return Qt::ArrowCursor;
}

// The key event of a Qt key press or release; vk 0 when the key has no code
// and makes no character either.
ws::KeyEvent KeyEventOf(const QKeyEvent& e, bool down) {
  ws::KeyEvent k;
  // The code comes first because the text below depends on it.
  k.vk = VirtualKeyOf(e.key(), e.modifiers().testFlag(Qt::KeypadModifier));
  k.down = down;
  k.repeat = down && e.isAutoRepeat();
  k.mods = ModifiersOf(e.modifiers());
  // Qt can report text with a key that types nothing, such as 0x7F with Delete; passing it on
  // would enter a stray character. Releases carry no text, so a character is entered once per
  // press.
  if (down && !IsNonCharacterKey(k.vk)) {
    // Whole code points are read rather than UTF-16 units, so a character beyond the page gives
    // one '?' even when it takes two units. A byte of 0 means the page has no such character,
    // unless the character is itself 0.
    for (const char32_t c : e.text().toUcs4()) {
      const std::uint8_t b = AnsiByteOf(c);
      k.text.push_back(b == 0 && c != 0 ? '?' : static_cast<char>(b));
    }
  }
  return k;
}

// SIGTERM reaches the event loop through a pipe: the handler only writes a
// byte, which a socket notifier turns into an event.
int g_term_pipe[2] = {-1, -1};
struct sigaction g_old_term;

// A signal handler may call few functions, and write is one of them. Its result can be ignored:
// the pipe does not block, and if it is full, the bytes already waiting wake the notifier.
void OnTerm(int) {
  const char b = 1;
  [[maybe_unused]] const ssize_t n = write(g_term_pipe[1], &b, 1);
}

// The window the desktop is shown in.
class DesktopWindow : public QRasterWindow {
 public:
  DesktopWindow(const QImage& desktop, std::deque<HostEvent>& queue)
      : desktop_(desktop), queue_(queue) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // If the screen's scale factor enlarges the image, pixels keep hard edges instead of being
    // blended.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(QRect(QPoint(0, 0), size()), Qt::black);
    p.drawImage(QPoint(0, 0), desktop_);
  }
  void keyPressEvent(QKeyEvent* e) override { Key(*e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(*e, false); }
  void mousePressEvent(QMouseEvent* e) override { Mouse(*e, ws::MouseEvent::Kind::kDown); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(*e, ws::MouseEvent::Kind::kUp); }
  void mouseMoveEvent(QMouseEvent* e) override { Mouse(*e, ws::MouseEvent::Kind::kMove); }
  // Qt reports a second click as a press and then a double click; the system
  // expects the double click in the press's place.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // Only the newest event in the queue is looked at. If it is the press of the same button, it
    // is changed in place, so press, release, press, double click comes out as down, up, double
    // click. If that press was already delivered, or something was queued after it, the double
    // click is added as an event of its own.
    const ws::MouseButton button = ButtonOf(e->button());
    if (!queue_.empty()) {
      auto* last = std::get_if<ws::MouseEvent>(&queue_.back());
      if (last != nullptr && last->kind == ws::MouseEvent::Kind::kDown && last->button == button) {
        last->kind = ws::MouseEvent::Kind::kDoubleClick;
        return;
      }
    }
    Mouse(*e, ws::MouseEvent::Kind::kDoubleClick);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::Close) {
      e->ignore();  // the system decides whether to end
      queue_.push_back(CloseRequest{});
      return true;
    }
    // The base class hands key, mouse and paint events to the overrides above, so what is not
    // handled here must go on to it.
    return QRasterWindow::event(e);
  }

 private:
  void Key(const QKeyEvent& e, bool down) {
    // Qt pairs every auto-repeated press with a release; a held key is only
    // released once, when it is let go.
    if (!down && e.isAutoRepeat()) return;
    ws::KeyEvent k = KeyEventOf(e, down);
    // A character without a key code is queued for its press but not for its release, which has
    // neither code nor text.
    if (k.vk == 0 && k.text.empty()) return;
    queue_.push_back(std::move(k));
  }
  void Mouse(const QMouseEvent& e, ws::MouseEvent::Kind kind) {
    ws::MouseEvent m;
    m.kind = kind;
    m.button = kind == ws::MouseEvent::Kind::kMove ? ws::MouseButton::kNone : ButtonOf(e.button());
    const QPointF at = e.position();
    // Rounds down rather than towards zero: 12.7 gives 12, while -0.5, just off the left edge
    // during a drag, gives -1 and not the desktop's column 0.
    m.pos = {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
    m.mods = ModifiersOf(e.modifiers());
    queue_.push_back(m);
  }

  // Both refer to members of Impl, which must outlive the window. Since this is a reference, a new
  // image assigned to Impl's desktop is what the next paint shows.
  const QImage& desktop_;
  std::deque<HostEvent>& queue_;
};

}  // namespace

// Members are destroyed in reverse order, so the session, declared ahead of the Qt objects, is the
// last of them to go. The clock is borrowed from the caller of Start.
struct QtHost::Impl {
  HostOptions options;
  const ws::TickClock* clock = nullptr;
  std::unique_ptr<Session> session;  // null when joining a running one
  std::unique_ptr<FontBook> fonts;
  QImage desktop;
  std::deque<HostEvent> queue;
  std::unique_ptr<DesktopWindow> window;
  std::unique_ptr<QSocketNotifier> term_notifier;
  ws::PointerShape pointer = ws::PointerShape::kArrow;
  bool confined = false;

  void WatchTerm();
  void UnwatchTerm();
  void Deliver(ws::InputSink& sink);
};

void QtHost::Impl::WatchTerm() {
  // The pipe is shared by the process, so one host at a time watches SIGTERM. A second one, or one
  // whose pipe cannot be made, keeps a null term_notifier, which tells UnwatchTerm to leave
  // everything alone.
  if (g_term_pipe[0] >= 0 || pipe2(g_term_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // Installed after the pipe is open, so the handler has a descriptor to write to from its first
  // call.
  sigaction(SIGTERM, &sa, &g_old_term);
  term_notifier = std::make_unique<QSocketNotifier>(g_term_pipe[0], QSocketNotifier::Read);
  QObject::connect(term_notifier.get(), &QSocketNotifier::activated, [this] {
    char buf[16];
    // Reads until the pipe is empty, or the notifier would fire again for the bytes left. The last
    // read fails instead of blocking because of O_NONBLOCK. Several signals that arrive before
    // this runs become one EndSession.
    while (read(g_term_pipe[0], buf, sizeof buf) > 0) {
    }
    queue.push_back(EndSession{});
  });
}

// The order matters: the notifier goes before its descriptor is closed, and the old handler is
// back before the pipe closes, so OnTerm cannot write to a closed or reused descriptor. The -1
// values let a later host watch again.
void QtHost::Impl::UnwatchTerm() {
  if (!term_notifier) return;
  term_notifier.reset();
  sigaction(SIGTERM, &g_old_term, nullptr);
  close(g_term_pipe[0]);
  close(g_term_pipe[1]);
  g_term_pipe[0] = g_term_pipe[1] = -1;
}

void QtHost::Impl::Deliver(ws::InputSink& sink) {
  while (!queue.empty()) {
    // The event leaves the queue before the sink sees it, so a sink that calls WaitEvents again
    // neither gets it twice nor upsets this loop. Events queued meanwhile are delivered in the
    // same run.
    const HostEvent e = std::move(queue.front());
    queue.pop_front();
    if (const auto* k = std::get_if<ws::KeyEvent>(&e)) {
      sink.OnKey(*k);
    } else if (const auto* m = std::get_if<ws::MouseEvent>(&e)) {
      sink.OnMouse(*m);
    } else if (std::holds_alternative<CloseRequest>(e)) {
      sink.OnCloseRequest();
    } else {
      sink.OnEndSession();
    }
  }
}

Result<std::unique_ptr<QtHost>> QtHost::Start(const HostOptions& options,
                                              const ws::TickClock& clock) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->clock = &clock;
  // A running application means that a session exists: the host joins it, leaves its own session
  // null and does not read options.session.
  if (QCoreApplication::instance() == nullptr) {
    Result<std::unique_ptr<Session>> s = Session::Start(options.session);
    if (!s.ok()) return s.status();
    impl->session = std::move(s.value());
  }
  // Made after the session, since Qt's fonts need the application object.
  impl->fonts = std::make_unique<FontBook>(options.font_sizes);
  if (options.watch_sigterm) impl->WatchTerm();
  return std::unique_ptr<QtHost>(new QtHost(std::move(impl)));
}

QtHost::QtHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

QtHost::~QtHost() {
  // The window goes first, while the image and queue it refers to still exist. The session is left
  // to Impl's own destruction, after the fonts.
  impl_->window.reset();
  impl_->UnwatchTerm();
  impl_->fonts.reset();
}

ws::Fonts& QtHost::fonts() { return *impl_->fonts; }

void QtHost::CreateDesktop(ws::Size size) {
  // At least 1 by 1, because an image without area is null, which the other methods take to mean
  // that no desktop was created. In RGB32 each pixel is one QRgb, which Present and DesktopImage
  // rely on when they read rows directly.
  impl_->desktop = QImage(std::max(1, size.width), std::max(1, size.height), QImage::Format_RGB32);
  impl_->desktop.fill(Qt::black);
  const bool show = impl_->options.show_window;
  if (!show) return;
  impl_->window = std::make_unique<DesktopWindow>(impl_->desktop, impl_->queue);
  impl_->window->setTitle(QString::fromStdString(impl_->options.title));
  const QSize qs(impl_->desktop.width(), impl_->desktop.height());
  impl_->window->resize(qs);
  // Equal minimum and maximum sizes fix the window's size, so window positions serve as desktop
  // positions without scaling.
  impl_->window->setMinimumSize(qs);
  impl_->window->setMaximumSize(qs);
  impl_->window->setCursor(CursorOf(impl_->pointer));
  impl_->window->show();
}

ws::Size QtHost::desktop_size() const {
  if (impl_->desktop.isNull()) return {};
  return {impl_->desktop.width(), impl_->desktop.height()};
}

std::unique_ptr<ws::Canvas> QtHost::CreateCanvas(ws::Size size) {
  return std::make_unique<QtCanvas>(*impl_->fonts, size);
}

// Rebuilds the whole desktop on each call: background, then layers in the order given, later ones
// covering earlier ones, then the inverted areas on top. Canvases are only read.
void QtHost::Present(ws::Color background, std::span<const ws::Layer> layers,
                     std::span<const ws::Rect> invert) {
  QImage& d = impl_->desktop;
  if (d.isNull()) return;
  {
    // The inner scope ends the painter before the rows are changed directly below.
    QPainter p(&d);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(d.rect(), QColor(background.r, background.g, background.b));
    for (const ws::Layer& layer : layers) {
      // A null canvas, or one of another class, has no QImage to draw and is skipped.
      const auto* canvas = dynamic_cast<const QtCanvas*>(layer.canvas);
      if (canvas == nullptr) continue;
      const ws::Rect clip = layer.clip.Intersect({0, 0, d.width(), d.height()});
      if (clip.empty()) continue;
      p.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
      p.drawImage(QPoint(layer.position.x, layer.position.y), canvas->image());
    }
  }
  // Cutting each area to the desktop keeps the row and column indexes inside the image. Areas that
  // overlap invert the shared pixels twice, which restores them.
  for (const ws::Rect& r : invert) {
    const ws::Rect area = r.Intersect({0, 0, d.width(), d.height()});
    for (int y = area.top; y < area.bottom; ++y) {
      auto* row = reinterpret_cast<QRgb*>(d.scanLine(y));
      // Flips the three colour bytes and keeps the top byte at FF: 0xFF008080 becomes 0xFFFF7F7F.
      for (int x = area.left; x < area.right; ++x) row[x] = 0xFF000000u | (~row[x] & 0x00FFFFFFu);
    }
  }
  // Only asks for a repaint; it is painted when events are next processed, as in WaitEvents.
  if (impl_->window) impl_->window->update();
}

// The shape is kept even without a window, so that CreateDesktop can give it to one made later.
void QtHost::SetPointerShape(ws::PointerShape shape) {
  impl_->pointer = shape;
  if (impl_->window) impl_->window->setCursor(CursorOf(shape));
}

void QtHost::SetPointerPos(ws::Point desktop) {
  if (!impl_->window) return;
  QCursor::setPos(impl_->window->screen(), impl_->window->mapToGlobal(QPoint(desktop.x, desktop.y)));
}

// Qt cannot hold the pointer inside an area on every platform; the window
// system clamps the positions it is given, so only the state is kept.
void QtHost::ConfinePointer(const ws::Rect* area) { impl_->confined = area != nullptr; }

ws::PointerShape QtHost::pointer_shape() const { return impl_->pointer; }
bool QtHost::pointer_confined() const { return impl_->confined; }

bool QtHost::WaitEvents(ws::InputSink& sink, std::int64_t deadline_ms) {
  // Runs before the deadline is looked at, so events already pending are delivered even when the
  // deadline has passed.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (impl_->queue.empty()) {
    // With no window and no deadline the loop below might never end, so the wait is refused.
    const bool can_come = impl_->window != nullptr || deadline_ms != ws::kNoDeadline;
    if (!can_come) return false;
    bool timed_out = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&timed_out] { timed_out = true; });
    if (deadline_ms != ws::kNoDeadline) {
      const std::int64_t left = deadline_ms - impl_->clock->NowMs();
      if (left <= 0) return true;
      // The timer takes an int, so a wait is cut to 1 << 30 ms, about 12 days. It then returns
      // true before the deadline, with nothing delivered.
      timer.start(static_cast<int>(std::min<std::int64_t>(left, 1 << 30)));
    }
    // Qt also wakes for events that queue nothing here, such as a repaint, so the wait repeats
    // until there is an event or the timer fires.
    while (impl_->queue.empty() && !timed_out) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  impl_->Deliver(sink);
  return true;
}

std::string QtHost::ClipboardText() const {
  return QStringToAnsi(QGuiApplication::clipboard()->text());
}

void QtHost::SetClipboardText(std::string_view ansi) {
  QGuiApplication::clipboard()->setText(AnsiToQString(ansi));
}

ws::RgbImage QtHost::DesktopImage() const {
  const QImage& d = impl_->desktop;
  ws::RgbImage out(d.width(), d.height());
  for (int y = 0; y < d.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(d.constScanLine(y));
    // The fourth byte is left out. Without a desktop both sizes are 0 and the result is an empty
    // image.
    for (int x = 0; x < d.width(); ++x) out.set(x, y, ws::Rgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x])));
  }
  return out;
}

Status QtHost::SaveScreenshot(const std::string& path) const {
  // The null test comes first, so a host without a desktop reports the same error as a path that
  // cannot be written.
  if (impl_->desktop.isNull() || !impl_->desktop.save(QString::fromStdString(path), "PNG")) {
    return Status::Error(err::kWriteFailed, path);
  }
  return Status::Ok();
}

}  // namespace kr::qt
