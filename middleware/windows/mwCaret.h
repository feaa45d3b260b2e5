// The caret: a small image ("Cursor.gif") drawn straight onto the screen
// surface where the user last pressed inside a window. The event manager
// owns at most one (made by the middleware manager's option 1), places it
// on presses, has it drawn at the end of each paint pass and erased when
// keys arrive. Before drawing it saves the screen pixels under it; erasing
// puts them back. Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"

class mwGraphicsContext;
class mwMemoryStreamEx;
class mwWindow;

// The caret's and the pointer's drawing goes through the graphics port the
// graphics layer installs (mwGraphicsPort.h); until it does, no image loads
// and no context binds, so nothing is drawn. Images are the objects made by
// class id (CLSID_IMAGE), as the port's ImageObject answers them.

// Reads a whole image file through the file service (class 4112, mode "r")
// and decodes it into a new image (one reference); null when the file is
// missing, empty, unreadable or no image.
IBase* mw_LoadImageFile(const char* name);

// A new graphics context through the port (owned by the caller, null
// without a port), bound to the screen surface when there is one.
mwGraphicsContext* mw_NewScreenContext();

// Binds a graphics context to the screen surface of the graphics service
// (made on first use); false when there is none.
bool mw_BindScreen(mwGraphicsContext* context);

// The size the image draws at; false (and 0 x 0) when it has none.
bool mw_ImageSize(IBase* image, fwSize* out);

// A new empty image of width x height 16-bit pixels (one reference) to save
// screen pixels in, and its pixel buffer in *pixels (a reference of its own
// for the caller to release); null when it cannot be made.
IBase* mw_NewBackground(int32_t width, int32_t height, mwMemoryStreamEx** pixels);

// Saves the screen pixels under the rectangle into a background's pixels.
void mw_SaveScreen(mwGraphicsContext* context, const fwRect& rect, mwMemoryStreamEx* pixels);

// Draws the image at its own size at `at`, clipped to `clip`; answers the
// clip rectangle it popped.
fwRect mw_DrawClipped(mwGraphicsContext* context, IBase* image, const fwRect& clip, const fwPoint& at);

// Whether the window is a text input whose native edit is open.
bool mw_NativeEditActive(mwWindow* window);

// The rectangle with its right edge moved left by the width of the
// window's parent's vertical scroll bar when that bar starts left of it.
fwRect mw_BarTrimmedRect(mwWindow* window, const fwRect& rect);

class mwCaret {
 public:
  static constexpr const char* kImageFile = "Cursor.gif";

  mwCaret();
  virtual ~mwCaret();
  mwCaret(const mwCaret&) = delete;
  mwCaret& operator=(const mwCaret&) = delete;

  // Places the caret at a point of the window's content (scroll position
  // and origin applied); a scroll bar leaves it undrawn.
  void SetPosition(const fwPoint& point, mwWindow* window);
  // Draws the caret when it was placed since the last draw; the area (null
  // allowed) grows by what was drawn, an empty one becomes it. True when
  // the screen changed.
  bool Draw(fwRect* area);
  // Puts the saved pixels back over the rectangle (null: the caret's) and
  // copies it to the display; the saved pixels are dropped in every case.
  void Erase(const fwRect* rect);
  // The window went away: it is no longer the caret's window.
  void ForgetWindow(const mwWindow* window) {
    if (m_window == window) m_window = nullptr;
  }
  static IBase* LoadImage(const char* name) { return mw_LoadImageFile(name); }
  // Asks for a draw at the next paint pass (the pointer moved over it).
  void MarkForDrawing() { m_needsDrawing = 1; }

  // State, for the event manager and checks.
  fwPoint Position() const { return {x, y}; }
  bool NeedsDrawing() const { return m_needsDrawing != 0; }
  bool Suppressed() const { return m_suppressed != 0; }
  bool HasBackground() const { return m_background != nullptr; }
  bool HasImage() const { return m_image != nullptr; }
  const fwRect& CaretRect() const { return m_caretRect; }
  const fwRect& FieldRect() const { return m_fieldRect; }
  mwWindow* Window() const { return m_window; }

  int32_t x = 0;
  int32_t y = 0;

 private:
  // Kinds 5, 6 and 7: which part of the caret to erase around the field.
  void FieldRule();
  void DropBackground();

  mwMemoryStreamEx* m_backgroundBitmap = nullptr;  // the background's pixels
  mwGraphicsContext* m_graphics = nullptr;         // owned
  IBase* m_background = nullptr;                   // one reference
  IBase* m_image = nullptr;                        // one reference
  fwRect m_caretRect;
  uint8_t m_needsDrawing = 0;
  uint8_t m_suppressed = 0;
  fwRect m_fieldRect;
  mwWindow* m_window = nullptr;  // not owned
};
