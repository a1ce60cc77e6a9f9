// Screen objects: what a console paints over its text background, in the
// order they were made: boxes, ruled lines between cells, pixel-placed text,
// free lines, rounded rectangles, bitmaps and pictures, and the controls
// (child windows that paint themselves).
#ifndef KR_UI_SCREEN_OBJECTS_H_
#define KR_UI_SCREEN_OBJECTS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ws/surface.h"
#include "platform/ws/window_system.h"
#include "ui/font_table.h"

namespace kr::ui {

// Object types; the numbers are fixed.
namespace object {
inline constexpr int kBox = 1;         // rectangle in pixels; count frames 2 pixels apart
inline constexpr int kCellLine = 2;    // left/top/right/bottom are column1/row1/column2/row2
inline constexpr int kPushButton = 3;  // 3..8: controls, each a child window
inline constexpr int kCheckBox = 4;
inline constexpr int kRadioButton = 5;
inline constexpr int kListBox = 6;
inline constexpr int kEditBox = 7;
inline constexpr int kLastControl = 8;
inline constexpr int kPixelText = 9;  // text at (left, top) in font `extra`
inline constexpr int kBitmap = 10;
inline constexpr int kPicture = 11;    // no colour is selected for it
inline constexpr int kPixelLine = 12;  // from (left, top) to (right, bottom)
inline constexpr int kReserved = 13;   // never painted
inline constexpr int kRoundRect = 14;  // count: pen width; extra: corner width (-1: a third)
}  // namespace object

inline bool IsControlObject(int type) {
  return type >= object::kPushButton && type <= object::kLastControl;
}

struct ScreenObject {
  int id = 0;
  int type = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int count = 1;               // frames, parallel lines or pen width; -1 means dotted for lines
  int extra = 0;               // font number, corner width or other value
  std::uint8_t attribute = 0;  // the say attribute when made
  std::string text;            // pixel text, or other payload
  ws::WindowId control = 0;    // a control's window
  std::uintptr_t handle = 0;   // a bitmap or picture of the layers that make them
};

// Where object ids come from: one counter for the process, starting at 2 and
// going back to 2 whenever a console's whole list is freed.
class ObjectIds {
 public:
  int Next() { return next_++; }
  void Reset() { next_ = 2; }
  int peek() const { return next_; }

 private:
  int next_ = 2;
};

// What frees the parts of an object that other layers made (a control's
// bitmap or edit text, a picture); the control window itself is destroyed
// here after it.
using ObjectFreeHook = std::function<void(ScreenObject&)>;

// The objects of one console, in creation order, and its focused control.
class ScreenObjectList {
 public:
  // Appends an object; it gets the next id. Returns the id.
  int Add(ObjectIds& ids, ScreenObject object);
  // Frees one object (its control window is destroyed); false when the id
  // is unknown. The focused object is forgotten when it goes.
  bool Free(ws::WindowSystem* ws, int id, const ObjectFreeHook& hook = {});
  // Frees every object and resets the id counter.
  void FreeAll(ws::WindowSystem* ws, ObjectIds& ids, const ObjectFreeHook& hook = {});

  ScreenObject* Find(int id);
  const std::vector<ScreenObject>& objects() const { return objects_; }
  bool empty() const { return objects_.empty(); }

  // The control that has the input focus in this window (0: none).
  int focused() const { return focused_; }
  void set_focused(int id) { focused_ = id; }

 private:
  static void Release(ws::WindowSystem* ws, ScreenObject& o, const ObjectFreeHook& hook);
  std::vector<ScreenObject> objects_;
  int focused_ = 0;
};

// How objects are drawn: the cell size and scroll offset of their console,
// the colours, the fonts, and the painters of bitmaps and pictures.
struct ObjectPaintContext {
  int line_height = 16;
  int char_width = 8;
  int first_visible_column = 0;
  bool colour_display = true;
  const FontTable* fonts = nullptr;
  bool terminal_font = false;
  ws::Font console_font;  // selected again after pixel text
  // Makes the attribute's colours current (text and back colour).
  std::function<void(std::uint8_t)> select_attribute;
  // Painters of bitmaps and pictures; empty: nothing is drawn for them.
  std::function<void(ws::Surface&, const ScreenObject&)> paint_bitmap;
  std::function<void(ws::Surface&, const ScreenObject&)> paint_picture;
};

// Draws one object (controls draw nothing: they are windows). The colours
// are selected first except for pictures.
void PaintObject(ws::Surface& s, const ScreenObject& o, const ObjectPaintContext& ctx);

// Draws every object of the list in order.
void PaintObjects(ws::Surface& s, const ScreenObjectList& list, const ObjectPaintContext& ctx);

}  // namespace kr::ui

#endif  // KR_UI_SCREEN_OBJECTS_H_
