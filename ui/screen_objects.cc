// Screen objects: the list of a console and the painting of each kind.
#include "ui/screen_objects.h"

#include <algorithm>
#include <utility>

#include "ui/colours.h"

namespace kr::ui {

// Any id the caller put in the object is overwritten. Growing the list can move its objects, so
// pointers from Find do not survive this call.
int ScreenObjectList::Add(ObjectIds& ids, ScreenObject object) {
  object.id = ids.Next();
  objects_.push_back(std::move(object));
  return objects_.back().id;
}

// The hook runs while the control window still exists, so it can still reach it. A null window
// system skips the destruction, yet the control id is zeroed all the same.
void ScreenObjectList::Release(ws::WindowSystem* ws, ScreenObject& o, const ObjectFreeHook& hook) {
  if (hook) hook(o);
  if (IsControlObject(o.type) && o.control != 0 && ws != nullptr && ws->IsWindow(o.control)) {
    ws->DestroyWindow(o.control);
  }
  o.control = 0;
}

bool ScreenObjectList::Free(ws::WindowSystem* ws, int id, const ObjectFreeHook& hook) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [id](const ScreenObject& o) { return o.id == id; });
  if (it == objects_.end()) return false;
  // The object leaves the list and loses the focus before it is released, so code called back by
  // the hook or the window's destruction finds a consistent list.
  ScreenObject gone = std::move(*it);
  objects_.erase(it);
  if (focused_ == id) focused_ = 0;
  Release(ws, gone, hook);
  return true;
}

void ScreenObjectList::FreeAll(ws::WindowSystem* ws, ObjectIds& ids, const ObjectFreeHook& hook) {
  // Taken out first: destroying a control may reach back into this list.
  std::vector<ScreenObject> gone = std::move(objects_);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  objects_.clear();
  focused_ = 0;
  for (ScreenObject& o : gone) Release(ws, o, hook);
  ids.Reset();
}

// The pointer holds only until the list is next changed.
ScreenObject* ScreenObjectList::Find(int id) {
  for (ScreenObject& o : objects_) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

namespace {

void PaintBox(ws::Surface& s, const ScreenObject& o, ws::Color colour) {
  // A count of -1, dotted for lines, means one frame here; 0 draws none.
  const int frames = o.count == -1 ? 1 : o.count;
  ws::Rect r{o.left, o.top, o.right, o.bottom};
  const ws::Brush brush{ws::BrushStyle::kSolid, colour};
  for (int i = 0; i < frames && !r.empty(); ++i) {
    s.FrameRect(r, brush);
    // Each frame loses 4 pixels in width and height: a box 10 wide gives frames of 10, 6 and 2,
    // and then the loop ends whatever the count.
    r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  }
}

// A line from the centre of cell (top, left) to the centre of cell
// (bottom, right); further strokes one pixel lower, or to the right for a
// vertical line.
void PaintCellLine(ws::Surface& s, const ScreenObject& o, const ObjectPaintContext& ctx,
                   ws::Color colour) {
  // Only columns scroll. With cells of 8 by 16 and no scrolling, row 2, column 3 gives x = 24 + 4
  // + 4 = 32 and y = 32 + 4 + 8 = 44.
  auto centre = [&ctx](int row, int column) {
    return ws::Point{(column - ctx.first_visible_column) * ctx.char_width + 4 + ctx.char_width / 2,
                     row * ctx.line_height + 4 + ctx.line_height / 2};
  };
  const bool dotted = o.count == -1;
  const int strokes = dotted ? 1 : std::max(o.count, 1);
  // Strokes must be spread across the line's direction or they would overlap; slanted lines are
  // spread downwards.
  const bool vertical = o.left == o.right && o.top != o.bottom;
  s.SelectPen({dotted ? ws::PenStyle::kDot : ws::PenStyle::kSolid, 1, colour});
  const ws::Point from = centre(o.top, o.left);
  const ws::Point to = centre(o.bottom, o.right);
  for (int i = 0; i < strokes; ++i) {
    const int dx = vertical ? i : 0;
    const int dy = vertical ? 0 : i;
    s.MoveTo({from.x + dx, from.y + dy});
    s.LineTo({to.x + dx, to.y + dy});
  }
}

void PaintRoundRect(ws::Surface& s, const ScreenObject& o, const ObjectPaintContext& ctx) {
  const int width = o.right - o.left;
  const int height = o.bottom - o.top;
  if (width <= 0 || height <= 0) return;
  // Only the low byte of a given corner counts, so 266 means 10. A negative value takes a third of
  // the shorter side: 60 by 30 also gives 10.
  const int corner = o.extra >= 0 ? (o.extra & 0xFF) : std::min(width, height) / 3;
  s.SelectBrush({ws::BrushStyle::kSolid, ForegroundColour(o.attribute, ctx.colour_display)});
  ws::Rect r{o.left, o.top, o.right - 1, o.bottom};
  if (o.count <= 0) {
    s.SelectPen({ws::PenStyle::kNull, 1, {}});
  } else if (o.count == 1) {
    // One pixel of outline in the fill colour blends in; thicker outlines use the background
    // colour and so stand out.
    s.SelectPen({ws::PenStyle::kSolid, 1, ForegroundColour(o.attribute, ctx.colour_display)});
  } else {
    s.SelectPen({ws::PenStyle::kSolid, o.count, BackgroundColour(o.attribute, ctx.colour_display)});
    // Narrower for the thick pen: an object from 10 to 50 is drawn from 11 to 46.
    r = {r.left + 1, r.top, r.right - 3, r.bottom};
  }
  s.DrawRoundRect(r, corner, corner);
}

}  // namespace

void PaintObject(ws::Surface& s, const ScreenObject& o, const ObjectPaintContext& ctx) {
  // DrawText is given no colour, so pixel text depends on this call. The callback is tested
  // because calling an empty std::function throws.
  if (o.type != object::kPicture && ctx.select_attribute) ctx.select_attribute(o.attribute);
  const ws::Color text = ForegroundColour(o.attribute, ctx.colour_display);
  switch (o.type) {
    case object::kBox:
      PaintBox(s, o, text);
      break;
    case object::kCellLine:
      PaintCellLine(s, o, ctx, text);
      break;
    case object::kPixelText:
      // Without a font table the text is drawn in whatever font is selected.
      if (ctx.fonts != nullptr) s.SelectFont(ctx.fonts->FontFor(o.extra, ctx.terminal_font));
      s.DrawText({o.left, o.top}, o.text);
      s.SelectFont(ctx.console_font);
      break;
    case object::kBitmap:
      if (ctx.paint_bitmap) ctx.paint_bitmap(s, o);
      break;
    case object::kPicture:
      if (ctx.paint_picture) ctx.paint_picture(s, o);
      break;
    case object::kPixelLine:
      s.SelectPen({ws::PenStyle::kSolid, 1, text});
      s.MoveTo({o.left, o.top});
      s.LineTo({o.right, o.bottom});
      break;
    case object::kRoundRect:
      PaintRoundRect(s, o, ctx);
      break;
    default:
      break;  // controls paint themselves; 13 is never painted
  }
}

void PaintObjects(ws::Surface& s, const ScreenObjectList& list, const ObjectPaintContext& ctx) {
  // Later objects cover earlier ones where they overlap.
  for (const ScreenObject& o : list.objects()) PaintObject(s, o, ctx);
}

}  // namespace kr::ui
