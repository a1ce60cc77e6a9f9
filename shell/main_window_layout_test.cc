#include "shell/main_window_layout.h"

#include <gtest/gtest.h>

namespace kr::shell {
namespace {

namespace st = ws::ws_style;

LayoutInputs Screen(int w, int h, int font_height) {
  LayoutInputs in;
  in.screen = {w, h};
  in.menu_height = 20;
  in.frame_height = 4;
  in.frame_width = 4;
  in.caption_height = 20;
  in.font_height = font_height;
  in.font_leading = 0;
  in.char_width = 8;
  return in;
}

TEST(MainWindowLayout, Grid) {
  // 640x480, frame 56 high and 16 wide: 424 pixels for rows.
  MainWindowLayout vga = LayOutMainWindow(Screen(640, 480, 14));
  EXPECT_EQ(vga.line_height, 16);  // 15, grown by one: 15 < 424 / 25
  EXPECT_EQ(vga.rows, 26);
  EXPECT_EQ(vga.columns, 78);
  EXPECT_EQ(vga.rect, (ws::Rect{0, 0, 640, 25 * 16 + 56}));  // 25 rows of the 26
  MainWindowLayout exact = LayOutMainWindow(Screen(640, 456, 15));
  EXPECT_EQ(exact.line_height, 16);  // 16 is not below 400 / 25: kept
  EXPECT_EQ(exact.rows, 25);
  EXPECT_EQ(exact.rect, (ws::Rect{0, 0, 640, 456}));  // the whole screen

  // A tall font: fewer than 24 rows fit, the line shrinks and one more row counts.
  MainWindowLayout tall = LayOutMainWindow(Screen(640, 480, 19));
  EXPECT_EQ(tall.line_height, 19);
  EXPECT_EQ(tall.rows, 424 / 19 + 1);

  // A large screen: the window keeps 25 rows and 80 columns.
  MainWindowLayout big = LayOutMainWindow(Screen(1920, 1080, 15));
  EXPECT_EQ(big.line_height, 17);
  EXPECT_EQ(big.rows, (1080 - 56) / 17);
  EXPECT_EQ(big.rect, (ws::Rect{0, 0, 80 * 8 + 16, 25 * 17 + 56}));
}

TEST(MainWindowLayout, Styles) {
  const ws::Style base = st::kVisible | st::kClipSiblings | st::kClipChildren;
  struct Case {
    int type;
    ws::Style want;
  } cases[] = {
      {0, base | st::kCaption | st::kSysMenu | st::kMinimizeBox},
      {1, base | st::kBorder},
      {0x10, base | st::kCaption | st::kThickFrame},
      {0x20, base | st::kBorder | st::kCaption | st::kSysMenu | st::kMinimizeBox},
      {0x40, base | st::kBorder | st::kCaption | st::kVScroll},
      {0x90, base | st::kCaption | st::kThickFrame | st::kHScroll},
  };
  for (const Case& c : cases) {
    LayoutInputs in = Screen(640, 480, 15);
    in.window_type = c.type;
    EXPECT_EQ(LayOutMainWindow(in).style, c.want) << c.type;
  }
}

TEST(MainWindowLayout, CellRectangle) {
  LayoutInputs in = Screen(640, 480, 15);
  in.window_cells = (2 << 24) | (10 << 16) | (22 << 8) | 70;  // rows 2-22, columns 10-70
  EXPECT_EQ(LayOutMainWindow(in).rect, (ws::Rect{80, 32, 80 + 60 * 8, 32 + 20 * 16}));
  in.window_cells = (20 << 24) | (70 << 16) | (2 << 8) | 10;  // inside out: empty
  EXPECT_TRUE(LayOutMainWindow(in).rect.empty());
}

TEST(MainWindowLayout, Title) {
  EXPECT_EQ(MainWindowTitle(""), "Korvel Executive");
  EXPECT_EQ(MainWindowTitle("orders.kvo"), "ORDERS");
  EXPECT_EQ(MainWindowTitle("/home/u/apps/orders.kvo"), "ORDERS");
  EXPECT_EQ(MainWindowTitle("C:\\APPS\\STOCK"), "STOCK");
}

}  // namespace
}  // namespace kr::shell
