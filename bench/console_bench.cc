// Console benchmark, our side: the main console of 80 x 25 cells drawn by
// the Qt host offscreen.
//
//   console_bench [--lines N] [--repaints K] [--present-every M] [--dump FILE]
//
// 1. Output: N lines written the way ? writes them (the new line first, CR
//    then LF in the standard colour, then the text in the say colour at the
//    cursor, which then moves one column on), so that once the window is
//    full every line scrolls it. The running program composes the desktop
//    only when it waits, so the desktop is presented once, at the end; with
//    --present-every M it is also presented after every M lines. Then the
//    same lines once more into a cell store of the same size that has no
//    window: what the output costs before any pixel is drawn.
// 2. Repaint: the 80 x 25 grid filled with runs of 1 to 8 cells in varying
//    colours, then K times the whole client area invalidated and painted
//    (msg::kPaint through the window procedure), once more K times with the
//    desktop presented after each paint.
//
// Prints "name value" lines on standard output for bench/console_bench.py;
// with --dump, the visible text of the console after the output, for the
// check that the last lines are there.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "platform/qt/qt_host.h"
#include "platform/ws/window_system.h"
#include "ui/console_window.h"

namespace kr {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Args {
  long lines = 100000;
  long repaints = 2000;
  long present_every = 0;  // 0: only at the end
  std::string dump;
};

bool ParseLong(const char* s, long min, long& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < min) return false;
  out = v;
  return true;
}

bool Parse(int argc, char** argv, Args& a) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view k = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (k == "--lines") {
      if (!ParseLong(v, 1, a.lines)) return false;
    } else if (k == "--repaints") {
      if (!ParseLong(v, 1, a.repaints)) return false;
    } else if (k == "--present-every") {
      if (!ParseLong(v, 0, a.present_every)) return false;
    } else if (k == "--dump") {
      a.dump = v;
    } else {
      return false;
    }
  }
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int Run(const Args& a) {
  ws::SteadyTickClock clock;
  qt::HostOptions options;
  options.session.headless = true;
  options.show_window = false;
  options.watch_sigterm = false;
  auto started = qt::QtHost::Start(options, clock);
  if (!started.ok()) {
    std::fprintf(stderr, "console_bench: cannot start the host: %s\n",
                 started.status().ToString().c_str());
    return 1;
  }
  qt::QtHost& host = *started.value();
  // The desktop the program takes when no size is named.
  ws::WindowSystem wsys(host, clock, ws::WindowSystemOptions{.desktop = {1024, 768}});
  ui::Screen screen(wsys);
  screen.SetDefaultColours();
  if (!screen.RegisterConsoleClass("krBenchConsole")) {
    std::fprintf(stderr, "console_bench: cannot register the console class\n");
    return 1;
  }
  const ui::CellMetrics m =
      ui::CellMetricsFor(wsys.fonts().Metrics(ws::Font::Stock(ws::StockFont::kSystemFixed)), 0);
  ws::CreateParams p;
  p.class_name = "krBenchConsole";
  p.style = ws::ws_style::kPopup | ws::ws_style::kVisible;
  p.rect = {0, 0, ui::kConsoleMargin + kColumns * m.char_width,
            ui::kConsoleMargin + kRows * m.line_height};
  const ws::WindowId w = wsys.CreateWindow(p);
  ui::ConsoleWindow* cw = w != 0 ? ui::ConsoleWindow::Create(screen, w, {}) : nullptr;
  if (cw == nullptr) {
    std::fprintf(stderr, "console_bench: cannot create the console window\n");
    return 1;
  }
  screen.set_main_window(w);
  screen.SetCurrentOutput(w);
  ui::Console& con = cw->console();
  if (con.visible_rows() != kRows || con.visible_columns() != kColumns) {
    std::fprintf(stderr, "console_bench: the grid is %d x %d, not %d x %d\n",
                 con.visible_columns(), con.visible_rows(), kColumns, kRows);
    return 1;
  }
  const std::uint8_t standard = screen.attributes().standard;
  const std::uint8_t say = screen.attributes().say;
  con.ClearWindow(standard);
  wsys.UpdateWindow(w);
  wsys.Present();

  // ---- Output ----
  // One line as ? writes it, through the console's own cursor as
  // Output::RouteText does.
  char line[64];
  auto write_line = [&line, standard, say](ui::Console& to, long i) {
    auto write = [&to](std::string_view text, std::uint8_t attribute) {
      to.WriteAt(to.cursor_row(), to.cursor_column(), text, attribute);
    };
    write("\r", standard);
    write("\n", standard);
    const int n = std::snprintf(line, sizeof line, "line %ld of the benchmark text", i);
    write(std::string_view(line, static_cast<std::size_t>(n)), say);
    to.SetCursor(to.cursor_row(), to.cursor_column() + 1);
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (long i = 1; i <= a.lines; ++i) {
    write_line(con, i);
    if (a.present_every > 0 && i % a.present_every == 0) wsys.Present();
  }
  wsys.UpdateWindow(w);
  wsys.Present();
  const double output_s = Seconds(t0);

  // The same lines into a cell store of the same size that draws nothing:
  // what the output costs before any pixel is touched.
  ui::Console store({.attribute = standard}, nullptr);
  const auto ts = std::chrono::steady_clock::now();
  for (long i = 1; i <= a.lines; ++i) write_line(store, i);
  const double store_s = Seconds(ts);

  if (!a.dump.empty()) {
    std::ofstream out(a.dump, std::ios::binary);
    out << con.DumpText([](std::string_view s) { return std::string(s); });
    if (!out) {
      std::fprintf(stderr, "console_bench: cannot write %s\n", a.dump.c_str());
      return 1;
    }
  }

  // ---- Repaint ----
  con.ClearWindow(standard);
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  int runs = 0;
  for (int r = 0; r < kRows; ++r) {
    int c = 0;
    while (c < kColumns) {
      const int len = std::min<int>(1 + static_cast<int>(next() % 8), kColumns - c);
      std::string text;
      for (int k = 0; k < len; ++k) text += static_cast<char>('A' + (r + c + k) % 26);
      const std::uint8_t attribute = static_cast<std::uint8_t>(next() & 0xFF);
      con.WriteAt(r, c, text, attribute);
      c += len;
      ++runs;
    }
  }
  wsys.UpdateWindow(w);
  wsys.Present();
  const auto t1 = std::chrono::steady_clock::now();
  for (long i = 0; i < a.repaints; ++i) {
    wsys.Invalidate(w);
    wsys.UpdateWindow(w);
  }
  const double paint_s = Seconds(t1);
  const auto t2 = std::chrono::steady_clock::now();
  for (long i = 0; i < a.repaints; ++i) {
    wsys.Invalidate(w);
    wsys.UpdateWindow(w);
    wsys.Present();
  }
  const double paint_present_s = Seconds(t2);
  const auto t3 = std::chrono::steady_clock::now();
  for (long i = 0; i < a.repaints; ++i) wsys.Present();
  const double present_s = Seconds(t3);

  std::printf("cell_size %dx%d\n", m.char_width, m.line_height);
  std::printf("lines %ld\n", a.lines);
  std::printf("present_every %ld\n", a.present_every);
  std::printf("output_seconds %.6f\n", output_s);
  std::printf("lines_per_second %.1f\n", static_cast<double>(a.lines) / output_s);
  std::printf("store_lines_per_second %.1f\n", static_cast<double>(a.lines) / store_s);
  std::printf("repaints %ld\n", a.repaints);
  std::printf("colour_runs %d\n", runs);
  std::printf("repaint_ms %.4f\n", paint_s * 1e3 / static_cast<double>(a.repaints));
  std::printf("repaint_present_ms %.4f\n", paint_present_s * 1e3 / static_cast<double>(a.repaints));
  std::printf("present_ms %.4f\n", present_s * 1e3 / static_cast<double>(a.repaints));
  return 0;
}

}  // namespace
}  // namespace kr

int main(int argc, char** argv) {
  kr::Args a;
  if (!kr::Parse(argc, argv, a)) {
    std::fprintf(stderr,
                 "usage: console_bench [--lines N] [--repaints K] [--present-every M] "
                 "[--dump FILE]\n");
    return 2;
  }
  return kr::Run(a);
}
