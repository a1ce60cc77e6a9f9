// The Qt host offscreen: composition, screenshots, waits, input through the
// desktop window, the close box, SIGTERM and the clipboard.
#include "platform/qt/qt_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <chrono>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "platform/qt/canvas.h"
#include "platform/test_temp_dir.h"
#include "platform/ws/keys.h"

namespace kr::qt {
namespace {

// The steady clock does not jump when the system time is set, so the deadlines in these tests keep
// their length.
class RealClock : public ws::TickClock {
 public:
  std::int64_t NowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

// Writes down what the host delivers.
class Recorder : public ws::InputSink {
 public:
  void OnKey(const ws::KeyEvent& e) override { keys.push_back(e); }
  void OnMouse(const ws::MouseEvent& e) override { mice.push_back(e); }
  void OnCloseRequest() override { ++closes; }
  void OnEndSession() override { ++ends; }

  std::vector<ws::KeyEvent> keys;
  std::vector<ws::MouseEvent> mice;
  int closes = 0;
  int ends = 0;
};

class QtHostTest : public ::testing::Test {
 protected:
  // Runs headless in either case; window decides whether CreateDesktop also makes a window,
  // through which the input tests send events. EXPECT is used because ASSERT cannot return from a
  // function with a result, so a failure gives a null pointer.
  std::unique_ptr<QtHost> Start(bool window) {
    HostOptions options;
    options.session.headless = true;
    options.show_window = window;
    auto h = QtHost::Start(options, clock_);
    EXPECT_TRUE(h.ok()) << h.status().ToString();
    return h.ok() ? std::move(h.value()) : nullptr;
  }
  // The host does not hand out its window, so it is looked up through Qt. Taking the last one
  // assumes that no other window was made after the host's. Null means there is none, which
  // callers check.
  static QWindow* TheWindow() {
    const QWindowList all = QGuiApplication::topLevelWindows();
    return all.isEmpty() ? nullptr : all.back();
  }
  // A member of the fixture, so it outlives the host each test holds, as Start requires.
  RealClock clock_;
};

TEST_F(QtHostTest, PresentComposesLayersInsideTheirClips) {
  auto host = Start(false);
  host->CreateDesktop({64, 48});
  EXPECT_EQ(host->desktop_size(), (ws::Size{64, 48}));
  auto low = host->CreateCanvas({30, 20});
  auto high = host->CreateCanvas({30, 20});
  // Two plain colours make it clear which layer a pixel came from.
  low->FillRect({0, 0, 30, 20}, {ws::BrushStyle::kSolid, ws::Rgb(200, 0, 0)});
  high->FillRect({0, 0, 30, 20}, {ws::BrushStyle::kSolid, ws::Rgb(0, 0, 200)});
  const ws::Layer layers[] = {
      {low.get(), {5, 5}, {0, 0, 64, 48}},
      {high.get(), {20, 10}, {20, 10, 40, 20}},  // only part of it shows
  };
  // The first area lies on bare background and the second on the low layer, so inversion is
  // checked over both.
  const ws::Rect invert[] = {{0, 40, 2, 42}, {5, 5, 7, 7}};
  host->Present(ws::Rgb(0, 128, 128), layers, invert);
  const ws::RgbImage d = host->DesktopImage();
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The tests below repeat the order of composition, each later one overriding the earlier.
      // The high layer is 30 by 20 at (20, 10), but its clip ends at x 40 and y 20, so 20 by 10
      // pixels of it show.
      ws::Color want = ws::Rgb(0, 128, 128);
      if (x >= 5 && x < 35 && y >= 5 && y < 25) want = ws::Rgb(200, 0, 0);
      if (x >= 20 && x < 40 && y >= 10 && y < 20) want = ws::Rgb(0, 0, 200);
      // 255 minus each part: (0, 128, 128) gives (255, 127, 127), and the red (200, 0, 0) on the
      // next line gives (55, 255, 255).
      if (x < 2 && y >= 40 && y < 42) want = ws::Rgb(255, 127, 127);
      if (x >= 5 && x < 7 && y >= 5 && y < 7) want = ws::Rgb(55, 255, 255);
      ASSERT_EQ(d.at(x, y), want) << x << "," << y;
    }
  }
  // The inverted pixels are the desktop's only: the canvas keeps its own.
  EXPECT_EQ(static_cast<QtCanvas*>(low.get())->PixelAt(0, 0), ws::Rgb(200, 0, 0));
}

TEST_F(QtHostTest, ScreenshotIsThePresentedDesktop) {
  auto host = Start(false);
  host->CreateDesktop({40, 30});
  auto canvas = host->CreateCanvas({20, 20});
  // Text and an ellipse give a picture with detail. It is compared with DesktopImage and not with
  // fixed colours, so the test does not depend on the shapes of the glyphs.
  canvas->DrawText({1, 1}, "Ok");
  canvas->DrawEllipse({2, 2, 18, 18});
  const ws::Layer layers[] = {{canvas.get(), {3, 4}, {0, 0, 40, 30}}};
  host->Present(ws::Rgb(10, 20, 30), layers, {});
  platform::TestTempDir dir;
  const std::string path = dir.path() + "/shot.png";
  ASSERT_TRUE(host->SaveScreenshot(path).ok());
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(path), "PNG"));
  ASSERT_EQ(back.size(), QSize(40, 30));
  const ws::RgbImage d = host->DesktopImage();
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const QRgb p = back.pixel(x, y);
      ASSERT_EQ(ws::Rgb(qRed(p), qGreen(p), qBlue(p)), d.at(x, y)) << x << "," << y;
    }
  }
  // Saving does not create directories, so this path must fail, and with the host's own code.
  const Status bad = host->SaveScreenshot(dir.path() + "/no/such/dir/shot.png");
  EXPECT_EQ(bad.code(), err::kWriteFailed);
}

TEST_F(QtHostTest, HeadlessWaitsEndAtTheDeadlineOrAtOnce) {
  auto host = Start(false);
  host->CreateDesktop({10, 10});
  Recorder r;
  EXPECT_TRUE(host->WaitEvents(r, clock_.NowMs() - 5));  // past: no wait
  // Taken before the wait, so the time spent in the call counts towards the 30 ms and the check
  // below cannot fail from a slow start.
  const std::int64_t before = clock_.NowMs();
  EXPECT_TRUE(host->WaitEvents(r, before + 30));
  EXPECT_GE(clock_.NowMs(), before + 30);
  EXPECT_FALSE(host->WaitEvents(r, ws::kNoDeadline));  // nothing can ever come
  EXPECT_TRUE(r.keys.empty() && r.mice.empty());
}

TEST_F(QtHostTest, KeysReachTheSinkWithCodesAndText) {
  auto host = Start(true);
  host->CreateDesktop({100, 80});
  QWindow* w = TheWindow();
  ASSERT_NE(w, nullptr);
  // Six events are posted and five must arrive, in this order. Qt owns a posted event and deletes
  // it, so none is freed here.
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A"));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A"));
  // This key is in no table, so it gets code 0 and is delivered for its text alone.
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier,
                                               QString::fromUtf8("\xC3\xA9")));
  // The text 0x7F must not reach the sink, because Delete is a key without a character.
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier,
                                               QString(QChar(0x7F))));
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, Qt::Key_5, Qt::KeypadModifier,
                                               "5", true));  // auto-repeat's release: dropped
  QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier,
                                               "5", true));
  Recorder r;
  // The deadline is a limit for a failing run; with events pending the call returns without
  // waiting for it.
  ASSERT_TRUE(host->WaitEvents(r, clock_.NowMs() + 2000));
  ASSERT_EQ(r.keys.size(), 5u);
  EXPECT_EQ(r.keys[0].vk, ws::key::kA);
  EXPECT_TRUE(r.keys[0].down);
  EXPECT_EQ(r.keys[0].text, "A");
  EXPECT_TRUE(r.keys[0].mods.shift);
  EXPECT_FALSE(r.keys[1].down);
  EXPECT_EQ(r.keys[1].text, "");  // releases make no characters
  EXPECT_EQ(r.keys[2].vk, 0);     // no code of its own, but its character
  EXPECT_EQ(r.keys[2].text, "\xE9");
  EXPECT_EQ(r.keys[3].vk, ws::key::kDelete);
  EXPECT_EQ(r.keys[3].text, "");
  EXPECT_EQ(r.keys[4].vk, ws::key::kNumpad0 + 5);
  EXPECT_TRUE(r.keys[4].repeat);
  EXPECT_EQ(r.keys[4].text, "5");
}

TEST_F(QtHostTest, SecondClickBecomesADoubleClick) {
  auto host = Start(true);
  host->CreateDesktop({100, 80});
  QWindow* w = TheWindow();
  ASSERT_NE(w, nullptr);
  // Fractions on both axes show that positions are rounded down, to (12, 30).
  const QPointF at(12.7, 30.2);
  // A release reports no button as still held, while the button that caused the event is given in
  // each case.
  auto mouse = [&](QEvent::Type type, Qt::MouseButton b) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, w->mapToGlobal(at), b,
                           type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::ControlModifier));
  };
  mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
  // This press is still the newest in the queue when the double click arrives, so it is turned
  // into the double click and the five events posted become four.
  mouse(QEvent::MouseButtonPress, Qt::LeftButton);
  mouse(QEvent::MouseButtonDblClick, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
  Recorder r;
  ASSERT_TRUE(host->WaitEvents(r, clock_.NowMs() + 2000));
  using K = ws::MouseEvent::Kind;
  std::vector<K> kinds;
  for (const ws::MouseEvent& m : r.mice) {
    // The platform may add moves of its own, so they are left out of the sequence.
    if (m.kind == K::kMove) continue;
    kinds.push_back(m.kind);
    EXPECT_EQ(m.button, ws::MouseButton::kLeft);
    EXPECT_EQ(m.pos, (ws::Point{12, 30}));
    EXPECT_TRUE(m.mods.control);
  }
  EXPECT_EQ(kinds, (std::vector<K>{K::kDown, K::kUp, K::kDoubleClick, K::kUp}));
}

TEST_F(QtHostTest, CloseBoxAndSigtermBecomeHostEvents) {
  auto host = Start(true);
  host->CreateDesktop({100, 80});
  QWindow* w = TheWindow();
  ASSERT_NE(w, nullptr);
  // Ignoring the close event is what keeps the window visible below; the request reaches the sink
  // at the next wait.
  w->close();  // the close box
  Recorder r;
  ASSERT_TRUE(host->WaitEvents(r, clock_.NowMs() + 2000));
  EXPECT_EQ(r.closes, 1);
  EXPECT_TRUE(w->isVisible());  // the system decides, not Qt
  // By default SIGTERM ends the process, so getting past this line already shows that the host's
  // handler is in place. The wait then turns the byte in the pipe into the session's end.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(host->WaitEvents(r, clock_.NowMs() + 2000));
  EXPECT_EQ(r.ends, 1);
}

// Goes both ways: bytes 0xE9 and 0x80 become é and the euro sign, CR LF becomes LF in Qt's text,
// and reading restores the bytes given. No desktop or window is needed.
TEST_F(QtHostTest, ClipboardTextIsAnsiWithCrLf) {
  auto host = Start(false);
  host->SetClipboardText("caf\xE9\r\n\x80 5");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("caf\xC3\xA9\n\xE2\x82\xAC 5"));
  EXPECT_EQ(host->ClipboardText(), "caf\xE9\r\n\x80 5");
}

TEST_F(QtHostTest, SessionsRefuseMissingFontsAndASecondStart) {
  SessionOptions options;
  options.headless = true;
  options.font_dir = "/nonexistent/fonts";
  auto missing = Session::Start(options);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.status().code(), err::kFileNotFound);
  // The error must name the font file, so that a user can tell what is missing.
  EXPECT_NE(missing.status().context().find("DejaVuSansMono.ttf"), std::string::npos);
  options.font_dir = SessionOptions{}.font_dir;
  // The font directory is the default one again, so the refusal now comes from the running session
  // and not from the fonts.
  auto second = Session::Start(options);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.status().code(), err::kNotAvailable);
  HostOptions host_options;
  // The bad directory does no harm because a host that joins a session does not read its session
  // options; starting a new one would fail here.
  host_options.session.font_dir = "/nonexistent/fonts";
  EXPECT_TRUE(QtHost::Start(host_options, clock_).ok());  // joins the running session
}

// No desktop or window is made, which shows that the host keeps this state itself. Whether the
// area is null is all that counts; its size is not used.
TEST_F(QtHostTest, PointerStateIsKept) {
  auto host = Start(false);
  host->SetPointerShape(ws::PointerShape::kWait);
  EXPECT_EQ(host->pointer_shape(), ws::PointerShape::kWait);
  const ws::Rect area{0, 0, 5, 5};
  host->ConfinePointer(&area);
  EXPECT_TRUE(host->pointer_confined());
  host->ConfinePointer(nullptr);
  EXPECT_FALSE(host->pointer_confined());
}

}  // namespace
}  // namespace kr::qt
