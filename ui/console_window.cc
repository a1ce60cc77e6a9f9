// Console windows: the console store drawn into a window of the window
// system, and the process-wide state of the consoles.
#include "ui/console_window.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "ui/console_paint.h"

namespace kr::ui {
namespace {

// A store is limited to what its 16-bit fields can count and to 16 MiB of
// cells; a byte buffer to 64 KiB.
constexpr int kStoreSideLimit = 32767;
// That is 8,388,608 cells, so a store at the full 32767 columns may have 255 rows: Create counts
// one row more than asked, and 256 * 32767 still fits where 257 * 32767 does not.
constexpr std::size_t kStoreCellLimit = std::size_t{8} << 20;
constexpr int kByteBufferLimit = 65535;

}  // namespace

CellMetrics CellMetricsFor(const ws::TextMetrics& tm, int client_height) {
  CellMetrics m;
  m.char_width = std::max(tm.ave_char_width, 1);
  // A height of 16 without leading gives 17. In a client area 480 high a 25th is 19, so the next
  // line makes it 18: one pixel is added, not the whole difference.
  m.line_height = tm.height + tm.external_leading + 1;
  if (m.line_height < client_height / 25) ++m.line_height;
  m.line_height = std::max(m.line_height, 1);
  return m;
}

// ---- Screen ------------------------------------------------------------------

Screen::Screen(ws::WindowSystem& ws, const ScreenOptions& options)
    : ws_(ws), colour_display_(options.colour_display) {
  SetDefaultColours();
  // Console output waits in the consoles until something else draws into
  // or reads a console's window, or the desktop is composed (0).
  ws_.SetBeforeDrawing([this](ws::WindowId w) {
    // Other windows of the window system come through here too, so a failed Find is normal and
    // means nothing is waiting.
    if (w != 0) {
      if (ConsoleWindow* c = Find(w)) c->Flush();
      return;
    }
    for (auto& entry : consoles_) entry.second->Flush();
  });
}

Screen::~Screen() {
  // The hook captures this screen, so it has to go before the members it reads are destroyed.
  ws_.SetBeforeDrawing({});
  // The windows may outlive the screen; their words must not point at
  // consoles that are gone.
  for (auto& [w, console] : consoles_) {
    if (!ws_.IsWindow(w)) continue;
    ws_.SetWord(w, kConsoleWordBuffer, 0);
    ws_.SetWord(w, kConsoleWordType, 0);
  }
}

std::vector<ws::WindowId> Screen::ConsoleWindows() const {
  std::vector<ws::WindowId> out;
  out.reserve(consoles_.size());
  // The order is that of the map, by ascending window id.
  for (const auto& entry : consoles_) out.push_back(entry.first);
  return out;
}

ConsoleWindow* Screen::Find(ws::WindowId w) const {
  auto it = consoles_.find(w);
  return it == consoles_.end() ? nullptr : it->second.get();
}

void Screen::SetCurrentQuietly(ws::WindowId w) {
  // The cached attribute is dropped only on a real change, so naming the current window again
  // keeps it. The change callback is not run here; SetCurrentOutput does that.
  if (w != current_) selected_attribute_ = -1;
  current_ = w;
}

bool Screen::SetCurrentOutput(ws::WindowId w) {
  if (Find(w) == nullptr) return false;
  // Compared before the switch, because the callback runs after it and must find the new window
  // current. Choosing the window that is already current succeeds without a call.
  const bool changed = w != current_;
  SetCurrentQuietly(w);
  if (changed && on_current_changed_) on_current_changed_(current());
  return true;
}

void Screen::DestroyConsole(ws::WindowId w) {
  auto it = consoles_.find(w);
  if (it == consoles_.end()) return;
  // The console leaves the map first but lives until the end of this function. While its objects
  // are freed Find(w) already gives null, and a second call for the same window returns above.
  std::unique_ptr<ConsoleWindow> gone = std::move(it->second);
  consoles_.erase(it);
  message_.Forget(w);
  if (ws_.CaretOwner() == w) ws_.DestroyCaret();
  if (ws_.IsWindow(w)) {
    ws_.SetWord(w, kConsoleWordBuffer, 0);
    ws_.SetWord(w, kConsoleWordType, 0);
  }
  gone->FreeObjects();
  // The colour cache goes by window id. Without this, a later console under the same id would be
  // taken to have these colours selected already.
  if (selected_in_ == w) selected_attribute_ = -1;
  if (current_ == w) {
    current_ = 0;
    selected_attribute_ = -1;
    // If the main window is the one going away, it has left the map by now, so the current window
    // stays 0 and the callback gets null.
    if (Find(main_window_) != nullptr) current_ = main_window_;
    if (on_current_changed_) on_current_changed_(current());
  }
}

ScreenObject* Screen::FindObject(ws::WindowId w, int id) const {
  ConsoleWindow* c = Find(w);
  return c == nullptr ? nullptr : c->objects().Find(id);
}

bool Screen::RegisterConsoleClass(const std::string& name) {
  ws::WindowClass wc;
  wc.name = name;
  // With its own drawing context a window keeps its font and colours between calls. Create selects
  // the font once, and Select skips colours that are already set; both rely on this.
  wc.style = ws::cs_style::kOwnDc;
  wc.extra_bytes = kConsoleClassBytes;
  wc.proc = [this](ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m, ws::WParam wp,
                   ws::LParam lp) { return ConsoleWindowProc(*this, ws, w, m, wp, lp); };
  return ws_.RegisterClass(std::move(wc));
}

void Screen::SetDefaultColours() {
  attributes_ = DefaultAttributes(ws_.SysColor(ws::syscolor::kWindow),
                                  ws_.SysColor(ws::syscolor::kWindowText), colour_display_);
}

void Screen::SetTerminalFont(bool on) {
  terminal_font_ = on;
  // Once font 0 has been redefined the consoles keep it, and only the flag is remembered.
  // Otherwise each console is measured again, and the screen's metrics end up as those of the last
  // one in the map.
  if (!fonts_.entry(0).stock) return;
  const ws::Font font = fonts_.FontFor(0, on);
  for (auto& [w, console] : consoles_) console->SetFont(font);
}

bool Screen::DefineFont(int number, std::string_view face, int points, std::string_view style) {
  if (!fonts_.Define(number, face, points, style)) return false;
  if (number == 0 && current() != nullptr) current()->SetFont(fonts_.FontFor(0, terminal_font_));
  return true;
}

void Screen::set_pixel_position(ws::Point p) {
  pixel_position_ = p;
  // The position belongs to the screen but the flag to the console, so only the console that is
  // current now will use it. With no current console the position is stored and nothing is marked.
  if (current() != nullptr) current()->console().set_pixel_pending(true);
}

void Screen::WriteAt(int row, int column, std::string_view text, std::uint8_t attribute) {
  ConsoleWindow* c = current();
  if (c == nullptr) return;
  Console& console = c->console();
  if (console.pixel_pending() || font_number_ != 0) {
    // Row and column are ignored on this path. A pending pixel position wins over the cursor, even
    // when the font is not 0.
    const ws::Point at = console.pixel_pending() ? pixel_position_ : c->CursorPoint();
    c->AddPixelText(at, text, font_number_, attribute);
    console.set_pixel_pending(false);
    return;
  }
  console.WriteAt(row, column, text, attribute);
}

void Screen::ShowCaret() {
  ConsoleWindow* c = current();
  if (c == nullptr || ws_.Focus() != c->window()) return;
  // The old caret is removed first so that the new one gets the shape of the present mode and the
  // size of the present metrics.
  ws_.DestroyCaret();
  const CellMetrics& m = c->metrics();
  const Console& con = c->console();
  // The margin is left out of x and is part of the offsets below. With 8-pixel characters, column
  // 10 and first visible column 2, x is 64 and the cell starts at 68: the bar goes to 67, the
  // block to 69 with a width of 6, one pixel clear of the cell on both sides.
  const int x = (con.cursor_column() - con.first_visible_column()) * m.char_width;
  const int y = con.cursor_row() * m.line_height + kConsoleMargin;
  if (insert_mode_) {
    ws_.CreateCaret(c->window(), {0, m.line_height});
    ws_.SetCaretPos({x + 3, y});
  } else {
    ws_.CreateCaret(c->window(), {m.char_width - 2, m.line_height - 1});
    ws_.SetCaretPos({x + 5, y});
  }
  ws_.ShowCaret(c->window());
}

void Screen::HideCaret() {
  // A caret owned by another window is left alone. The wanted flag is cleared in any case, so
  // regaining the focus does not bring the caret back.
  if (current() != nullptr && ws_.Focus() == current_ && ws_.CaretOwner() == current_) {
    ws_.DestroyCaret();
  }
  caret_wanted_ = false;
}

// ---- ConsoleWindow -------------------------------------------------------------

ConsoleWindow::ConsoleWindow(Screen& screen, ws::WindowId w, const ConsoleOptions& options,
                             const CellMetrics& m, const ws::Font& font)
    : screen_(screen),
      window_(w),
      metrics_(m),
      font_(font),
      console_(std::make_unique<Console>(options, this)) {}

// The console was given this object as its view when it was made. It is detached before the
// members are destroyed, so it cannot call into a half-destroyed view.
ConsoleWindow::~ConsoleWindow() { console_->set_view(nullptr); }

ConsoleWindow* ConsoleWindow::Create(Screen& screen, ws::WindowId w, const BufferRequest& request) {
  ws::WindowSystem& ws = screen.ws();
  const int type = request.flags & kConsoleTypeMask;
  if (!ws.IsWindow(w) || screen.Find(w) != nullptr || type < kTextConsole || type > kByteBufferB) {
    return nullptr;
  }
  const ws::Font font = screen.fonts().FontFor(0, screen.terminal_font());
  const ws::Rect client = ws.ClientRect(w);
  // Only the first console measures the font. Later ones take the screen's metrics, even when
  // their client height would have given another line height.
  CellMetrics m = screen.metrics();
  if (m.line_height <= 0 || m.char_width <= 0) {
    m = CellMetricsFor(ws.fonts().Metrics(font), client.height());
    screen.set_metrics(m);
  }
  ConsoleOptions options;
  // A client area of 640 by 480 with cells of 8 by 18 gives 476 / 18 = 26 rows and 636 / 8 = 79
  // columns; partial cells are not counted.
  options.visible_rows = std::max((client.height() - kConsoleMargin) / m.line_height, 0);
  options.visible_columns = std::max((client.width() - kConsoleMargin) / m.char_width, 0);
  // A byte buffer has no grid of its own size: only the visible one.
  const bool grid = type < kByteBufferA;
  options.rows = grid ? std::max(request.rows, options.visible_rows) : options.visible_rows;
  options.columns =
      grid ? std::max(request.columns, options.visible_columns) : options.visible_columns;
  options.flags = request.flags;
  options.attribute = screen.attributes().standard;
  if (type >= kByteBufferA) {
    if (request.byte_size < 0 || request.byte_size > kByteBufferLimit) return nullptr;
  } else if (options.rows > kStoreSideLimit || options.columns > kStoreSideLimit ||
             static_cast<std::size_t>(options.rows + 1) *
                     static_cast<std::size_t>(options.columns) >
                 kStoreCellLimit) {
    return nullptr;
  }
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<ConsoleWindow> c(new ConsoleWindow(screen, w, options, m, font));
  if (type >= kByteBufferA) c->bytes_.assign(static_cast<std::size_t>(request.byte_size), 0);
  ConsoleWindow* raw = c.get();
  // The map becomes the owner. The returned pointer is good until DestroyConsole is called for
  // this window or the screen is destroyed.
  screen.consoles_[w] = std::move(c);
  ws.SetWord(w, kConsoleWordBuffer, reinterpret_cast<std::intptr_t>(raw));
  ws.SetWord(w, kConsoleWordType, type);
  ws.ClientSurface(w).SelectFont(font);
  return raw;
}

ws::Rect ConsoleWindow::CellRect(int row, int c1, int c2) const {
  // With first visible column 2 and cells of 8 by 18, cells [5, 8) of row 1 become x 28 to 52 and
  // y 22 to 40. Nothing is clipped: column 1 would start at -4. Equal columns give a rectangle of
  // no width, which callers use for a position or for a row's top and bottom.
  const int h = console_->first_visible_column();
  const int top = row * metrics_.line_height + kConsoleMargin;
  return {(c1 - h) * metrics_.char_width + kConsoleMargin, top,
          (c2 - h) * metrics_.char_width + kConsoleMargin, top + metrics_.line_height};
}

ws::Point ConsoleWindow::CursorPoint() const {
  const ws::Rect r =
      CellRect(console_->cursor_row(), console_->cursor_column(), console_->cursor_column());
  return {r.left, r.top};
}

ws::Size ConsoleWindow::StoreClientSize() const {
  // VisibleGrid takes off one margin only, and the second is lost in its division: 80 columns of 8
  // pixels give 648 here, and (648 - 4) / 8 is 80 again.
  return {console_->buffer_columns() * metrics_.char_width + 2 * kConsoleMargin,
          console_->buffer_rows() * metrics_.line_height + 2 * kConsoleMargin};
}

void ConsoleWindow::VisibleGrid(int& rows, int& columns) const {
  const ws::Rect client = screen_.ws().ClientRect(window_);
  rows = std::max((client.height() - kConsoleMargin) / metrics_.line_height, 0);
  columns = std::max((client.width() - kConsoleMargin) / metrics_.char_width, 0);
}

void ConsoleWindow::Select(ws::Surface& s, std::uint8_t attribute) {
  // One cache serves all consoles, so drawing in another window also counts as a change. Code that
  // sets colours on a surface directly must reset selected_attribute_ to -1, or the next Select of
  // the same attribute does nothing.
  if (screen_.selected_attribute_ == attribute && screen_.selected_in_ == window_) return;
  s.SetTextColor(screen_.Foreground(attribute));
  s.SetBackColor(screen_.Background(attribute));
  screen_.selected_attribute_ = attribute;
  screen_.selected_in_ = window_;
}

void ConsoleWindow::SelectAttribute(std::uint8_t attribute) { Select(surface(), attribute); }

ObjectPaintContext ConsoleWindow::PaintContext(ws::Surface& s) {
  ObjectPaintContext ctx;
  ctx.line_height = metrics_.line_height;
  ctx.char_width = metrics_.char_width;
  ctx.first_visible_column = console_->first_visible_column();
  ctx.colour_display = screen_.colour_display();
  ctx.fonts = &screen_.fonts();
  ctx.terminal_font = screen_.terminal_font();
  ctx.console_font = font_;
  // The callback holds a reference to the surface and to this console, so the context must not
  // outlive either. Going through Select keeps the colour cache true while objects are painted.
  ctx.select_attribute = [this, &s](std::uint8_t a) { Select(s, a); };
  ctx.paint_bitmap = screen_.paint_bitmap;
  ctx.paint_picture = screen_.paint_picture;
  return ctx;
}

void ConsoleWindow::Paint() { PaintConsole(*this); }

void ConsoleWindow::OnSize() {
  Flush();  // what waits was laid out for the old grid
  int rows = 0;
  int columns = 0;
  VisibleGrid(rows, columns);
  // The metrics are kept: a new size changes how many cells are visible, not how large they are.
  // The grid must be set before Paint, which draws by it.
  console_->SetVisibleSize(rows, columns);
  Paint();
}

void ConsoleWindow::OnSetFocus() {
  if (screen_.current_window() == window_ && screen_.caret_wanted()) screen_.ShowCaret();
}

void ConsoleWindow::OnKillFocus() {
  // The wanted flag stays set, unlike in HideCaret, and this is how OnSetFocus knows to show the
  // caret again.
  if (screen_.caret_wanted() && screen_.ws().CaretOwner() == window_) screen_.ws().DestroyCaret();
}

void ConsoleWindow::InvertCells(int row, int column, int count) {
  if (count <= 0) return;
  surface().InvertRect(CellRect(row, column, column + count));
}

void ConsoleWindow::FrameCells(int row, int column, int count, bool white) {
  if (count <= 0) return;
  const ws::Rect r = CellRect(row, column, column + count);
  const ws::Color c = white ? ws::Rgb(255, 255, 255) : ws::Rgb(0, 0, 0);
  surface().FrameRect({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2},
                      {ws::BrushStyle::kSolid, c});
}

void ConsoleWindow::DrawVisibleText(int row, int column, std::string_view text,
                                    std::uint8_t attribute) {
  if (text.empty()) return;
  // The column is a visible one, while DrawRunNow takes store columns; CellRect subtracts the same
  // offset again.
  const int h = console_->first_visible_column();
  // Not in the store: drawn at once, over the output flushed first.
  DrawRunNow(row, column + h, text, attribute);
}

void ConsoleWindow::DrawCentredText(int row, int left, int right, std::string_view text,
                                    int font_number) {
  if (font_number < 1 || font_number >= kFontCount) font_number = 0;
  ws::Surface& s = surface();
  s.SelectFont(screen_.fonts().FontFor(font_number, screen_.terminal_font()));
  int from = 0;
  int to = screen_.ws().ClientRect(window_).width();
  if (right > 0 && right >= left) {
    // The right column is included, while CellRect takes an exclusive end, hence the + 1.
    const ws::Rect cells = CellRect(row, left, right + 1);
    from = cells.left;
    to = cells.right;
  }
  // Measured after the font is selected, since the extent depends on it. Columns 10 to 19 of 8
  // pixels span 84 to 164, so text 50 wide starts at 99. Text wider than the span runs over both
  // edges equally.
  const int width = s.TextExtent(text).width;
  Select(s, console_->selected_attribute());
  s.SetBackgroundMode(ws::BackgroundMode::kTransparent);
  s.DrawText({from + (to - from - width) / 2, CellRect(row, 0, 0).top}, text);
  // The opaque mode and the console font are put back because DrawRunNow sets colours only and
  // takes the rest as it finds it.
  s.SetBackgroundMode(ws::BackgroundMode::kOpaque);
  s.SelectFont(font_);
}

int ConsoleWindow::AddObject(ScreenObject object, bool draw) {
  const int id = objects_.Add(screen_.object_ids(), std::move(object));
  if (draw) {
    ws::Surface& s = surface();
    // The object was moved into the list, so it is looked up again by its id. Painting it can
    // change the selected attribute, which the next line sets back to the standard one.
    PaintObject(s, *objects_.Find(id), PaintContext(s));
    Select(s, screen_.attributes().standard);
  }
  return id;
}

int ConsoleWindow::AddPixelText(ws::Point at, std::string_view text, int font_number,
                                std::uint8_t attribute) {
  ScreenObject o;
  o.type = object::kPixelText;
  o.left = at.x;
  o.top = at.y;
  // The box has no extent: right and bottom repeat the start point, and the text with its font
  // number in extra is what gets drawn.
  o.right = at.x;
  o.bottom = at.y;
  o.count = static_cast<int>(text.size());
  o.extra = font_number;
  o.attribute = attribute;
  o.text = std::string(text);
  return AddObject(std::move(o), true);
}

bool ConsoleWindow::FreeObject(int id) {
  return objects_.Free(&screen_.ws(), id, screen_.free_object);
}

void ConsoleWindow::FreeObjects() {
  objects_.FreeAll(&screen_.ws(), screen_.object_ids(), screen_.free_object);
}

void ConsoleWindow::SetFont(const ws::Font& font) {
  ws::WindowSystem& ws = screen_.ws();
  font_ = font;
  ws::Surface& s = surface();
  s.SelectFont(font);
  // The surface reports the metrics of its selected font, so this has to follow SelectFont. The
  // screen gets the result too, for consoles made later.
  metrics_ = CellMetricsFor(s.Metrics(), ws.ClientRect(window_).height());
  screen_.set_metrics(metrics_);
  int rows = 0;
  int columns = 0;
  VisibleGrid(rows, columns);
  if (rows > console_->buffer_rows() || columns > console_->buffer_columns()) {
    // One side too large is enough. A 25 by 80 store whose window now fits 40 rows and 100 columns
    // is made again as 42 by 102, with 40 by 100 visible.
    console_->Reset(rows + 2, columns + 2, rows, columns);
  } else {
    console_->SetVisibleSize(rows, columns);
  }
  ws.Invalidate(window_);
}

// ---- The console's drawing ---------------------------------------------------------

bool ConsoleWindow::Defers() const {
  const int type = console_->type();
  return console_->has_cell_store() && type >= kTextConsole && type <= kBrowseConsole;
}

void ConsoleWindow::MarkRow(int row, int c1, int c2) {
  // Under a full redraw no mark is needed, and the present was requested when that was set. Rows
  // outside the visible grid are dropped here, which also bounds the index below.
  if (full_redraw_ || row < 0 || row >= console_->visible_rows() || c2 <= c1) return;
  if (damaged_.size() <= static_cast<std::size_t>(row)) {
    damaged_.resize(static_cast<std::size_t>(console_->visible_rows()));
  }
  Span& span = damaged_[static_cast<std::size_t>(row)];
  if (span.end <= span.first) {
    span = {c1, c2};
    ++damaged_count_;
  } else {
    // A row has a single span, so [2, 5) and [10, 12) become [2, 12). The cells between are drawn
    // again from the store and look the same.
    span = {std::min(span.first, c1), std::max(span.end, c2)};
  }
  screen_.ws().RequestPresent();
}

void ConsoleWindow::Flush() {
  if (!has_pending_output()) return;
  ws::WindowSystem& ws = screen_.ws();
  const int scroll = pending_scroll_;
  const bool full = full_redraw_;
  std::vector<Span> damaged;
  // The waiting state is taken over and cleared before any drawing. Drawing into the window can
  // run the before-drawing hook, and the Flush it calls must then find nothing to do.
  damaged.swap(damaged_);
  pending_scroll_ = 0;
  damaged_count_ = 0;
  full_redraw_ = false;
  // For a window that is gone the waiting drawing is dropped; the cells in the store are not
  // affected.
  if (!ws.IsWindow(window_)) return;
  const ws::Rect client = ws.ClientRect(window_);
  ws::Surface& s = surface();
  if (full) {
    PaintConsoleArea(*this, s, client);
    return;
  }
  if (scroll > 0) {
    ws::Rect area = client;
    area.top += kConsoleMargin;
    // The scroll comes before the marked rows because their indices already count it: ScrollUp
    // moves the marks along with the lines.
    ws.ScrollClient(window_, 0, -scroll * metrics_.line_height, &area);
    // The uncovered strip below the rows waits for the next paint; until
    // then it shows what painting will put there.
    const ws::Rect strip{area.left, std::max(area.top, area.bottom - scroll * metrics_.line_height),
                         area.right, area.bottom};
    PaintConsoleArea(*this, s, strip);
    // Rows inside the strip are drawn with it.
    for (std::size_t row = 0; row < damaged.size(); ++row) {
      const ws::Rect r = CellRect(static_cast<int>(row), 0, 0);
      // Only rows wholly inside are dropped. With 26 rows of 18 pixels in a height of 480, three
      // lines leave a strip from 426 to 480. Row 23 covers 418 to 436 and keeps its mark, as its
      // upper part lies outside; rows 24 and 25 are done.
      if (r.top >= strip.top && r.bottom <= strip.bottom) damaged[row] = {};
    }
  }
  // The marked cells, consecutive rows of one span in one go.
  const std::size_t rows = damaged.size();
  for (std::size_t row = 0; row < rows;) {
    const Span span = damaged[row];
    if (span.end <= span.first) {
      ++row;
      continue;
    }
    // If rows 3, 4 and 5 are all marked [0, 80), they are painted as one rectangle instead of
    // three.
    std::size_t end = row + 1;
    while (end < rows && damaged[end].first == span.first && damaged[end].end == span.end) ++end;
    const ws::Rect top = CellRect(static_cast<int>(row), span.first, span.end);
    const ws::Rect bottom = CellRect(static_cast<int>(end) - 1, span.first, span.end);
    PaintConsoleArea(*this, s,
                     ws::Rect{top.left, top.top, top.right, bottom.bottom}.Intersect(client));
    row = end;
  }
}

void ConsoleWindow::DrawRun(int row, int column, std::string_view text, std::uint8_t attribute) {
  if (Defers()) {
    // The text and attribute are not kept. Flush paints from the store, which must hold them by
    // then. One byte of text is one cell.
    MarkRow(row, column, column + static_cast<int>(text.size()));
    return;
  }
  DrawRunNow(row, column, text, attribute);
}

void ConsoleWindow::DrawRunNow(int row, int column, std::string_view text, std::uint8_t attribute) {
  ws::Surface& s = surface();
  Select(s, attribute);
  const ws::Rect r = CellRect(row, column, column + static_cast<int>(text.size()));
  s.DrawTextOpaque({r.left, r.top}, r, text);
}

void ConsoleWindow::ScrollUp(int last_row, int columns, std::uint8_t attribute) {
  if (Defers()) {
    if (full_redraw_) return;
    const int rows = console_->visible_rows();
    // The count therefore stays below the number of rows: with 26 rows, 25 scrolls are counted and
    // the 26th turns into a full redraw.
    if (pending_scroll_ + 1 >= rows) {
      // Every row scrolls away: the whole window is drawn again.
      full_redraw_ = true;
      pending_scroll_ = 0;
      damaged_.clear();
      damaged_count_ = 0;
      screen_.ws().RequestPresent();
      return;
    }
    ++pending_scroll_;
    if (!damaged_.empty()) {
      // Row 0 scrolls out and its mark with it. Marks on rows 0 and 5 become a single mark on row
      // 4, and the count falls from 2 to 1. The empty span added at the end keeps one entry for
      // each row.
      if (damaged_.front().end > damaged_.front().first) --damaged_count_;
      damaged_.erase(damaged_.begin());
      damaged_.push_back({});
    }
    const int h = console_->first_visible_column();
    MarkRow(last_row, h, h + columns);
    return;
  }
  ws::WindowSystem& ws = screen_.ws();
  ws::Rect area = ws.ClientRect(window_);
  area.top += kConsoleMargin;
  ws.ScrollClient(window_, 0, -metrics_.line_height, &area);
  const int h = console_->first_visible_column();
  // Without a cell store nothing can be drawn again later, so the uncovered row is filled right
  // after the scroll, and FillCells also draws at once here.
  FillCells(last_row, h, h + columns, attribute);
}

void ConsoleWindow::FillCells(int row, int first_column, int end_column, std::uint8_t attribute) {
  if (end_column <= first_column) return;
  if (Defers()) {
    MarkRow(row, first_column, end_column);
    return;
  }
  ws::Rect r = CellRect(row, first_column, end_column);
  r.right -= 1;
  surface().FillRect(r, {ws::BrushStyle::kSolid, screen_.Background(attribute)});
}

void ConsoleWindow::FillWindow(std::uint8_t attribute) {
  ws::WindowSystem& ws = screen_.ws();
  if (ws.CaretOwner() == window_) ws.DestroyCaret();
  if (Defers()) {
    // The whole window will be drawn anyway, so an invalid area left over needs no paint of its
    // own. The objects go now, before the flush, or it would draw them onto the cleared window.
    ws.Validate(window_);
    FreeObjects();
    pending_scroll_ = 0;
    damaged_.clear();
    damaged_count_ = 0;
    full_redraw_ = true;
    ws.RequestPresent();
    return;
  }
  ws::Surface& s = surface();
  Select(s, attribute);
  s.FillRect(ws.ClientRect(window_), {ws::BrushStyle::kSolid, screen_.Background(attribute)});
  ws.Validate(window_);
  FreeObjects();
}

void ConsoleWindow::Beep() {
  // Counted even when no beep hook is set.
  ++beeps_;
  if (screen_.beep) screen_.beep();
}

// ---- The window procedure -----------------------------------------------------------

ws::LResult ConsoleWindowProc(Screen& screen, ws::WindowSystem& ws, ws::WindowId w, ws::MessageId m,
                              ws::WParam wp, ws::LParam lp) {
  // Looked up for each message: a window of the class receives messages before Create and after
  // DestroyConsole too, and these take the default path.
  ConsoleWindow* c = screen.Find(w);
  switch (m) {
    case ws::msg::kPaint:
      if (c != nullptr && !ws.IsIconic(w)) {
        c->Paint();
        return 0;
      }
      break;
    case ws::msg::kEraseBackground:
      if (c != nullptr) return 1;  // the paint fills its area itself
      break;
    case ws::msg::kSize:
      // Minimizing is passed over, so the visible grid keeps its size instead of shrinking to the
      // icon's client area.
      if (c != nullptr && wp != ws::size::kMinimized) {
        c->OnSize();
        return 0;
      }
      break;
    case ws::msg::kSetFocus:
      if (c != nullptr) c->OnSetFocus();
      break;
    case ws::msg::kKillFocus:
      if (c != nullptr) c->OnKillFocus();
      break;
    case ws::msg::kDestroy:
      // This frees the console, so c must not be used afterwards. For a window that is not a
      // console it does nothing.
      screen.DestroyConsole(w);
      break;
    default:
      break;
  }
  return ws.DefWindowProc(w, m, wp, lp);
}

}  // namespace kr::ui
