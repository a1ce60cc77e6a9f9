// The drawing seam of the window system: every window draws into its own
// retained canvas through a Surface, and text is measured through Fonts. The
// host back end implements both; RecordingSurface (recording_surface.h) is a
// software one for tests.
//
// A Surface keeps its drawing state (font, colours, pen, brush, raster mode,
// origin, clip) between calls, as a window's drawing context does: what a
// window selects stays selected until it selects something else.
//
// Text is bytes in the ANSI code page (cp1252); the host converts them to
// glyphs.
#ifndef KR_PLATFORM_WS_SURFACE_H_
#define KR_PLATFORM_WS_SURFACE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ws/geometry.h"

namespace kr::ws {

// ---- Fonts -----------------------------------------------------------------

// Fonts every host has without being asked for a face.
enum class StockFont : std::uint8_t {
  kNone = 0,        // a created font: the Font's own fields describe it
  kSystem = 1,      // the proportional font of captions and controls
  kSystemFixed = 2, // the fixed-pitch font of the system
  kOemFixed = 3,    // the fixed-pitch font drawn in the OEM code page (cp437)
  kAnsiFixed = 4,   // a fixed-pitch font in the ANSI code page
};

// Weights as numbers: 400 is normal, 700 bold.
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;

// A font description. A stock font ignores every other field.
struct Font {
  StockFont stock = StockFont::kSystemFixed;
  int height = 0;              // cell height in pixels; 0 takes the host's default
  int width = 0;               // average character width; 0 lets the height decide
  int weight = kWeightNormal;  // 100-900
  bool italic = false;
  bool underline = false;
  bool fixed_pitch = false;    // ask for a fixed-pitch face when the face is unknown
  std::string face;            // e.g. "Courier", "Helv", "Tms Rmn"; empty takes a default

  static Font Stock(StockFont s) {
    Font f;
    f.stock = s;
    return f;
  }
  friend bool operator==(const Font&, const Font&) = default;
};

// The measures of a font, in pixels.
struct TextMetrics {
  int height = 0;            // ascent + descent
  int ascent = 0;            // above the base line
  int descent = 0;           // below the base line
  int internal_leading = 0;  // accent room inside height
  int external_leading = 0;  // room the font asks for between rows
  int ave_char_width = 0;    // width of an average (for fixed fonts: every) character
  int max_char_width = 0;
  bool fixed_pitch = false;
};

// Font measurement without a canvas (window sizes are worked out from
// character sizes before a window exists).
class Fonts {
 public:
  virtual ~Fonts() = default;
  virtual TextMetrics Metrics(const Font& font) = 0;
  // Width and height of one row of text; the height is the font's height.
  virtual Size TextExtent(const Font& font, std::string_view text) = 0;
};

// ---- Drawing tools ---------------------------------------------------------

enum class PenStyle : std::uint8_t { kSolid, kDash, kDot, kDashDot, kDashDotDot, kNull };

struct Pen {
  PenStyle style = PenStyle::kSolid;
  int width = 1;  // pixels; styled (dash, dot) pens are drawn 1 pixel wide
  Color color{};
  friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : std::uint8_t {
  kSolid,
  kNull,               // fills nothing
  kHatchHorizontal,    // -----
  kHatchVertical,      // |||||
  kHatchForwardDiag,   // /////  (rising to the right)
  kHatchBackwardDiag,  // \\\\\  (falling to the right)
  kHatchCross,         // +++++
  kHatchDiagCross,     // xxxxx
};

// Hatched brushes draw their lines in the colour and leave the gaps to the
// background mode: opaque fills them with the back colour, transparent
// leaves them untouched.
struct Brush {
  BrushStyle style = BrushStyle::kSolid;
  Color color{255, 255, 255};
  friend bool operator==(const Brush&, const Brush&) = default;
};

// How shapes and lines combine with what is there. Text, FillRect, FrameRect
// and images always copy; InvertRect always inverts.
enum class RasterMode : std::uint8_t {
  kCopy,    // the pen or brush colour replaces the pixel
  kXor,     // the colour is XORed into the pixel (drawing twice restores it)
  kInvert,  // the pixel is inverted, whatever the colour
};

enum class BackgroundMode : std::uint8_t {
  kOpaque,       // text cells and hatch gaps are filled with the back colour
  kTransparent,  // only the glyphs and hatch lines are drawn
};

// An in-memory image of 24-bit pixels, row by row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;  // width * height

  RgbImage() = default;
  RgbImage(int w, int h, Color fill = {})
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  Color at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void set(int x, int y, Color c) { pixels[static_cast<std::size_t>(y) * width + x] = c; }
};

// ---- The surface ------------------------------------------------------------

// Coordinates given to the drawing calls are relative to the origin; the clip
// rectangle and the origin itself are in canvas pixels. Nothing is drawn
// outside the canvas or outside the clip.
class Surface {
 public:
  virtual ~Surface() = default;

  virtual Size size() const = 0;

  // State, kept until changed.
  virtual void SelectFont(const Font& font) = 0;
  virtual void SetTextColor(Color c) = 0;
  virtual void SetBackColor(Color c) = 0;
  virtual void SetBackgroundMode(BackgroundMode mode) = 0;
  virtual void SelectPen(const Pen& pen) = 0;
  virtual void SelectBrush(const Brush& brush) = 0;
  virtual void SetRasterMode(RasterMode mode) = 0;
  virtual void SetOrigin(Point origin) = 0;
  virtual void SetClip(const Rect& clip) = 0;  // replaces the clip; empty: nothing is drawn
  virtual void ResetClip() = 0;                // the whole canvas again

  // Text: the top-left corner of the first character cell is at p.
  // DrawText fills the cells with the back colour only in opaque mode.
  virtual void DrawText(Point p, std::string_view text) = 0;
  // Fills opaque with the back colour, then draws the text (clipped to
  // opaque), whatever the background mode.
  virtual void DrawTextOpaque(Point p, const Rect& opaque, std::string_view text) = 0;
  virtual TextMetrics Metrics() = 0;                     // of the selected font
  virtual Size TextExtent(std::string_view text) = 0;   // of the selected font

  // Rectangles filled or framed with a given brush (not the selected one).
  virtual void FillRect(const Rect& r, const Brush& brush) = 0;
  virtual void FrameRect(const Rect& r, const Brush& brush) = 0;  // 1 pixel inside r
  virtual void InvertRect(const Rect& r) = 0;

  // Lines with the selected pen from the current position.
  virtual void MoveTo(Point p) = 0;
  virtual void LineTo(Point p) = 0;  // the end pixel is not drawn; p becomes current

  // Shapes: outlined with the selected pen, filled with the selected brush,
  // inside the bounding rectangle r.
  virtual void DrawRectangle(const Rect& r) = 0;
  virtual void DrawRoundRect(const Rect& r, int corner_width, int corner_height) = 0;
  virtual void DrawEllipse(const Rect& r) = 0;
  // The part of the ellipse in r from the ray through start to the ray
  // through end, counter-clockwise, closed by two lines to the centre.
  virtual void DrawPie(const Rect& r, Point start, Point end) = 0;
  virtual void DrawPolygon(std::span<const Point> points) = 0;  // closed

  // Copies src (a part of image) to dest, stretching when the sizes differ.
  virtual void DrawImage(const Rect& dest, const RgbImage& image, const Rect& src) = 0;

  // Moves the pixels of area by (dx, dy), keeping them inside area; the
  // uncovered strip keeps its old pixels (the caller repaints it).
  virtual void ScrollRect(const Rect& area, int dx, int dy) = 0;
};

}  // namespace kr::ws

#endif  // KR_PLATFORM_WS_SURFACE_H_
