// What the control classes share: their per-window state, kept behind
// window word 0 from msg::kNcCreate to msg::kNcDestroy, the control font and
// colours, and text with '&' mnemonics.
#ifndef KR_PLATFORM_WS_CONTROLS_INTERNAL_H_
#define KR_PLATFORM_WS_CONTROLS_INTERNAL_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ws/controls.h"
#include "platform/ws/window_system.h"

namespace kr::ws {

// The state objects of one class's windows, owned by the class (its window
// procedure holds the store), so that windows still alive when the window
// system goes free theirs too.
using ControlStore = std::map<WindowId, std::shared_ptr<void>>;

// The state object of a control window, or nullptr before msg::kNcCreate
// and after msg::kNcDestroy.
template <typename T>
T* ControlState(WindowSystem& ws, WindowId w) {
  return reinterpret_cast<T*>(ws.GetWord(w, 0));
}

// Creates the state at msg::kNcCreate (window word 0 points at it) and frees
// it at msg::kNcDestroy; every control procedure calls it first. A new
// window is not invalid by itself: a control asks for its first paint at
// msg::kCreate.
template <typename T>
void KeepControlState(ControlStore& store, WindowSystem& ws, WindowId w, MessageId m) {
  if (m == msg::kCreate) ws.Invalidate(w);
  if (m == msg::kNcCreate && ws.GetWord(w, 0) == 0) {
    auto state = std::make_shared<T>();
    ws.SetWord(w, 0, reinterpret_cast<std::intptr_t>(state.get()));
    store[w] = std::move(state);
  } else if (m == msg::kNcDestroy) {
    ws.SetWord(w, 0, 0);
    store.erase(w);
  }
}

inline Font ControlFont() { return Font::Stock(StockFont::kSystem); }

inline Brush SolidBrush(Color c) { return Brush{BrushStyle::kSolid, c}; }

// The text without its '&' marks ("&&" stays one '&'), and the position of
// the mnemonic character in that text (-1: none).
std::string StripMnemonic(std::string_view text, int* mnemonic_at = nullptr);
// The mnemonic character of a text, upper-cased; 0 when it has none.
char MnemonicOf(std::string_view text);
// Draws text with its mnemonic underlined, the top-left corner at p.
void DrawMnemonicText(Surface& s, Point p, std::string_view text, bool prefix, Color color);
// A dotted rectangle around r (the focus mark).
void DrawFocusRect(Surface& s, const Rect& r);
// Upper-cases one byte of cp1252 text for comparisons.
char UpperByte(char c);

// The window procedures of the classes.
LResult ButtonProc(ControlStore& store, WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp);
LResult StaticProc(WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp);
LResult ListBoxProc(ControlStore& store, WindowSystem& ws, WindowId w, MessageId m, WParam wp, LParam lp);
LResult EditProc(ControlStore& store, Clipboard* clipboard, WindowSystem& ws, WindowId w, MessageId m,
                 WParam wp, LParam lp);

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_CONTROLS_INTERNAL_H_
