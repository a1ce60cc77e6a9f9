// A console screen rendered offscreen by the Qt host and compared pixel for
// pixel with the reference picture in testdata/. Setting
// KR_UPDATE_SCREENSHOTS writes the reference again from this run.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <QtGui/QImage>
#include <gtest/gtest.h>

#include "platform/qt/canvas.h"
#include "platform/qt/qt_host.h"
#include "platform/ws/controls.h"
#include "platform/ws/dialog.h"
#include "platform/ws/keys.h"
#include "platform/ws/message_box.h"
#include "platform/ws/window_system.h"
#include "ui/console_window.h"

namespace kr::ui {
namespace {

QImage ToQImage(const ws::RgbImage& image) {
  QImage q(image.width, image.height, QImage::Format_RGB32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const ws::Color c = image.at(x, y);
      q.setPixel(x, y, qRgb(c.r, c.g, c.b));
    }
  }
  return q;
}

class ConsoleScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qt::HostOptions options;
    options.session.headless = true;
    options.show_window = false;
    options.watch_sigterm = false;
    auto host = qt::QtHost::Start(options, clock_);
    ASSERT_TRUE(host.ok()) << host.status().ToString();
    host_ = std::move(host.value());
    const CellMetrics m =
        CellMetricsFor(host_->fonts().Metrics(ws::Font::Stock(ws::StockFont::kSystemFixed)), 0);
    metrics_ = m;
    ws_ = std::make_unique<ws::WindowSystem>(
        *host_, clock_,
        ws::WindowSystemOptions{
            .desktop = {4 + kColumns * m.char_width, 4 + kRows * m.line_height}});
    screen_ = std::make_unique<Screen>(*ws_);
  }

  // A console window filling the desktop, the current output window; null
  // (with a failure) when it cannot be made.
  ConsoleWindow* MainConsole() {
    EXPECT_TRUE(screen_->RegisterConsoleClass("krMainW"));
    ws::CreateParams p;
    p.class_name = "krMainW";
    p.style = ws::ws_style::kPopup | ws::ws_style::kVisible;
    p.rect = {0, 0, ws_->desktop_size().width, ws_->desktop_size().height};
    ConsoleWindow* c = ConsoleWindow::Create(*screen_, ws_->CreateWindow(p), {});
    EXPECT_NE(c, nullptr) << "no console";
    if (c != nullptr) {
      EXPECT_TRUE(screen_->SetCurrentOutput(c->window()));
    }
    return c;
  }
  ws::WindowId DrawScreen();

  static constexpr int kColumns = 40;
  static constexpr int kRows = 10;
  ws::FakeTickClock clock_;
  std::unique_ptr<qt::QtHost> host_;
  std::unique_ptr<ws::WindowSystem> ws_;
  std::unique_ptr<Screen> screen_;
  CellMetrics metrics_;
};

// The screen of the reference pictures: colours, a box, a field, the
// message line and the caret, on a console window filling the desktop.
ws::WindowId ConsoleScreenshotTest::DrawScreen() {
  screen_->attributes().standard = 0x1F;
  ConsoleWindow* c = MainConsole();
  if (c == nullptr) return 0;
  const ws::WindowId w = c->window();
  Console& con = c->console();
  con.ClearWindow(0x1F);
  con.WriteAt(0, 1, "Colours", 0x1E);
  for (int i = 0; i < 16; ++i) {
    const char text[] = {static_cast<char>("0123456789ABCDEF"[i]), 0};
    con.WriteAt(1, 1 + 2 * i, text, static_cast<std::uint8_t>(i * 16 + (15 - i)));
    con.WriteAt(1, 2 + 2 * i, "#", static_cast<std::uint8_t>(i));
  }
  con.WriteAt(3, 3, "Customer: ", 0x1F);
  con.WriteAt(3, 13, "ACME Ltd. \xC4\xE9", 0x70);
  ScreenObject box;
  box.type = object::kBox;
  box.count = 2;
  box.attribute = 0x1E;
  box.left = 4 + 2 * metrics_.char_width;
  box.top = 4 + 3 * metrics_.line_height - 6;
  box.right = 4 + 27 * metrics_.char_width;
  box.bottom = 4 + 4 * metrics_.line_height + 6;
  c->AddObject(box);
  con.WriteAt(5, 1, "> ", 0x1F);
  // Painting again from the store and the objects gives the very pixels
  // that writing drew.
  auto* canvas = dynamic_cast<qt::QtCanvas*>(ws_->WindowCanvas(w));
  EXPECT_NE(canvas, nullptr);
  if (canvas != nullptr) {
    const QImage written = canvas->image().copy();
    ws_->Invalidate(w);
    ws_->UpdateWindow(w);
    EXPECT_TRUE(canvas->image() == written) << "a repaint changed the screen";
  }
  screen_->message().set_row(kMessageOnLastRow);
  screen_->ShowMessage("Press any key", 0x4E);
  ws_->SetFocus(w);
  screen_->set_caret_wanted(true);
  screen_->ShowCaret();
  return w;
}

// Compares a picture with the reference of that name in testdata/ (or
// writes the reference, with KR_UPDATE_SCREENSHOTS set).
void ExpectSameAsReference(const QImage& got, const std::string& name) {
  const std::string reference = std::string(KR_UI_TESTDATA) + "/" + name;
  if (std::getenv("KR_UPDATE_SCREENSHOTS") != nullptr) {
    ASSERT_TRUE(got.save(QString::fromStdString(reference)));
  }
  QImage want(QString::fromStdString(reference));
  ASSERT_FALSE(want.isNull()) << "no reference picture at " << reference;
  want = want.convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(want.size(), got.size());
  int differing = 0;
  for (int y = 0; y < got.height(); ++y) {
    for (int x = 0; x < got.width(); ++x) {
      if ((got.pixel(x, y) & 0xFFFFFF) != (want.pixel(x, y) & 0xFFFFFF)) ++differing;
    }
  }
  if (differing != 0) {
    const std::string actual = ::testing::TempDir() + "actual_" + name;
    got.save(QString::fromStdString(actual));
    ADD_FAILURE() << differing << " pixels differ from " << name << "; this run's picture is "
                  << actual;
  }
}

TEST_F(ConsoleScreenshotTest, AScreenWithColoursABoxAMessageAndTheCaretMatchesItsReference) {
  ASSERT_NE(DrawScreen(), 0u);
  ws_->Present();
  const QImage got = ToQImage(host_->DesktopImage());
  // The margins keep the window colour; the grid starts at 4,4.
  EXPECT_EQ(got.pixel(1, 1), qRgb(0, 0, 128));
  EXPECT_EQ(got.pixel(4 + 1 * metrics_.char_width, 4 + metrics_.line_height + 1), qRgb(0, 0, 0))
      << "the background of the first colour cell";
  EXPECT_EQ(got.pixel(4 + 31 * metrics_.char_width, 4 + metrics_.line_height + 1),
            qRgb(255, 255, 255))
      << "the background of the last colour cell";
  ExpectSameAsReference(got, "console_screen.png");
}

// The same screen with a message box up over it, as the box's own loop
// shows it (taken from a timer that fires inside that loop, which then
// answers it with Enter).
TEST_F(ConsoleScreenshotTest, AMessageBoxOverTheScreenMatchesItsReference) {
  ASSERT_TRUE(ws::RegisterControlClasses(*ws_, nullptr));
  const ws::WindowId w = DrawScreen();
  ASSERT_NE(w, 0u);
  QImage got;
  ws_->SetTimer(w, 7, 0, [&](ws::WindowId, std::uintptr_t, std::int64_t) {
    ws_->KillTimer(w, 7);
    ws_->Present();
    got = ToQImage(host_->DesktopImage());
    ws_->Post(ws_->Focus(), ws::msg::kKeyDown, ws::key::kReturn);
  });
  EXPECT_EQ(ws::MessageBox(*ws_, w, "Printer not ready", "Print",
                           ws::mb::kOkCancel | ws::mb::kIconExclamation),
            ws::kIdOk);
  ASSERT_FALSE(got.isNull()) << "the box's loop never ran the timer";
  // Around the box the screen is as it was.
  EXPECT_EQ(got.pixel(1, 1), qRgb(0, 0, 128));
  ExpectSameAsReference(got, "console_message_box.png");
}

// Output reaches the pixels late, in one go per look at the window; what it
// draws must be the very picture a repaint from the store draws, whether the
// window scrolled a few rows, every row, or none in between.
TEST_F(ConsoleScreenshotTest, LateOutputDrawsWhatARepaintDrawsAndObjectsAfterItLieOverIt) {
  screen_->attributes().standard = 0x1F;
  ConsoleWindow* c = MainConsole();
  ASSERT_NE(c, nullptr);
  const ws::WindowId w = c->window();
  Console& con = c->console();
  auto* canvas = dynamic_cast<qt::QtCanvas*>(ws_->WindowCanvas(w));
  ASSERT_NE(canvas, nullptr);

  struct Case {
    const char* what;
    int lines;
    int present_every;  // 0: only at the end
  };
  const Case cases[] = {
      {"every line", 40, 1},
      {"a few rows of scroll at a time", 57, kRows / 3},
      {"one row short of the window", 33, kRows - 1},
      {"every row scrolled away", 250, 0},
      {"no scroll", kRows - 1, 0},
  };
  for (const Case& k : cases) {
    con.ClearWindow(0x1F);
    for (int i = 0; i < k.lines; ++i) {
      // Lines of several lengths and colours, some with a cleared tail.
      con.SelectAttribute(static_cast<std::uint8_t>(0x10 | (i % 15 + 1)));
      const std::string text = "line " + std::to_string(i) + " " + std::string(i % 31, '#');
      con.WriteText(text);
      if (i % 4 == 0) con.ClearCells(con.cursor_row(), 3, 9, 0x1F);
      con.WriteText("\n");
      if (k.present_every > 0 && i % k.present_every == 0) ws_->Present();
    }
    ws_->Present();
    const QImage written = ToQImage(host_->DesktopImage());
    ws_->Invalidate(w);
    ws_->UpdateWindow(w);
    ws_->Present();
    EXPECT_TRUE(ToQImage(host_->DesktopImage()) == written) << k.what;
  }

  // An object drawn right after output lies over the text written before it.
  con.ClearWindow(0x1F);
  for (int i = 0; i < kRows + 3; ++i) con.WriteText(std::string(kColumns - 1, '#') + "\n");
  const int x = 4 + 5 * metrics_.char_width + metrics_.char_width / 2;
  const int y = 4 + 4 * metrics_.line_height + metrics_.line_height / 2;
  auto yellow_near = [&] {
    const QImage& image = canvas->image();
    int n = 0;
    for (int dx = -2; dx <= 2; ++dx) n += (image.pixel(x + dx, y) & 0xFFFFFF) == 0xFFFF00;
    return n;
  };
  ScreenObject box;
  box.type = object::kBox;
  box.count = 1;
  box.attribute = 0x1E;
  box.left = x;
  box.top = 4 + 2 * metrics_.line_height;
  box.right = 4 + 20 * metrics_.char_width;
  box.bottom = 4 + 7 * metrics_.line_height;
  c->AddObject(box);
  EXPECT_GT(yellow_near(), 0) << "the box's left side crosses the text";
  ws_->Present();
  EXPECT_GT(yellow_near(), 0) << "composing the desktop leaves the box on top";
}

// Centred text lies over what the row showed: its glyphs in the selected
// colours, the old background between them.
TEST_F(ConsoleScreenshotTest, CentredTextIsDrawnOverTheBackgroundWithoutFillingIt) {
  ConsoleWindow* c = MainConsole();
  ASSERT_NE(c, nullptr);
  const ws::WindowId w = c->window();
  Console& con = c->console();
  con.ClearWindow(0x1F);
  for (const int font : {0, 10}) {
    SCOPED_TRACE(font);
    con.WriteAt(2, 0, std::string(kColumns, ' '), 0x40);  // a red row
    con.SelectAttribute(0x1E);                            // yellow on blue
    c->DrawCentredText(2, 0, kColumns - 1, "MMMM", font);
    auto* canvas = dynamic_cast<qt::QtCanvas*>(ws_->WindowCanvas(w));
    ASSERT_NE(canvas, nullptr);
    const QImage& image = canvas->image();
    const int top = 4 + 2 * metrics_.line_height;
    int yellow = 0, red = 0, blue = 0, first = image.width(), last = -1;
    for (int y = top; y < top + metrics_.line_height; ++y) {
      for (int x = 4; x < 4 + kColumns * metrics_.char_width; ++x) {
        const QRgb px = image.pixel(x, y) & 0xFFFFFF;
        if (px == 0xFFFF00) {
          ++yellow;
          first = std::min(first, x);
          last = std::max(last, x);
        } else if (px == 0x800000) {
          ++red;
        } else if (px == 0x000080) {
          ++blue;
        }
      }
    }
    EXPECT_GT(yellow, 20) << "the glyphs";
    EXPECT_GT(red, yellow) << "the background between and around them stays";
    EXPECT_EQ(blue, 0) << "nothing is filled in the selected background";
    // Centred on the row: as much room on each side, to a few pixels.
    const int centre = 4 + kColumns * metrics_.char_width / 2;
    EXPECT_LE(std::abs((first + last) / 2 - centre), 4) << first << ".." << last;
  }
}

}  // namespace
}  // namespace kr::ui
