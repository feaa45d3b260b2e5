// The text label of the form controls: a text with a rectangle that
// measures and draws itself through a canvas in a font, and can scroll as a
// marquee (a 200 ms timer of the middleware moving it by a step until it
// has gone the distance, then starting over) when it is wider than its
// rectangle. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwWString.h"
#include "middleware/services/mwTimerHandle.h"

class gxFont;
class mwCanvas;
class mwWindow;

struct gxScrollState {
  uint32_t period;    // milliseconds
  int32_t step;       // pixels per tick
  int32_t offset;     // pixels, signed
  int32_t distance;   // pixels gone before the offset starts over
  int32_t direction;  // 0 and 3 move right, 1 and 2 left
};

// Filled by other layers; the label only frees it (and its buffer).
struct gxLabelLayout {
  uintptr_t words[2];
  void* buffer;
};

class gxTextLabel {
 public:
  static constexpr uint32_t kAlignment = 3;

  gxTextLabel() = default;
  explicit gxTextLabel(mwWindow* owner) : m_owner(owner) {}
  gxTextLabel(const gxTextLabel&) = delete;
  gxTextLabel& operator=(const gxTextLabel&) = delete;
  virtual ~gxTextLabel();  // 0

  // A label of an owner window on the heap (the constructor with an owner
  // under the name the form controls use); null without memory.
  static gxTextLabel* gxTextLabelWithFont(mwWindow* owner);

  // An equal non-empty text changes nothing; otherwise the text is
  // replaced (emptied for an empty one) and the changed flag set.
  void SetText(fwWString text);
  // {0, 0} for an empty text or without an owner window.
  void Measure(int32_t* width, int32_t* height, mwCanvas* canvas, gxFont* font);
  // Draws the text in the rectangle (twice, moved, while the marquee runs).
  void Draw(mwCanvas* canvas, gxFont* font);
  // Starts the marquee (nothing for a step of 0): the offset moves by the
  // step every period, left first, and starts over after the distance.
  void StartScrolling(int32_t distance, uint32_t period, int32_t step);
  void OnScrollTimer();
  static fwResult OnScrollTimerProc(void* context);

  const fwWString& Text() const { return m_text; }
  int32_t Length() const { return m_length; }
  bool Changed() const { return m_changed != 0; }
  void ClearChanged() { m_changed = 0; }
  fwRect rect;  // where the text is drawn; set by the users
  mwWindow* Owner() const { return m_owner; }
  ITimer* Timer() const { return m_timer.Get(); }
  const gxScrollState* ScrollState() const { return m_scroll; }
  // Takes over a layout record (freed with the label).
  void SetLayout(gxLabelLayout* layout);

 private:
  void Redraw();

  fwWString m_text;
  int32_t m_length = 0;
  uint8_t m_changed = 0;
  mwWindow* m_owner = nullptr;  // not owned
  mwTimerHandle m_timer;
  gxLabelLayout* m_layout = nullptr;
  gxScrollState* m_scroll = nullptr;
};
