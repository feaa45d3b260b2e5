// The transition engine: screens that open, close or switch capture images
// of their windows and queue each one as an effect item (a slide between two
// rectangles or a fade in place, each with its opacities, duration, delay and
// easing). A run plays every queued item together on a full-screen overlay
// window over the main frame, frame after frame without a pause, hides the
// overlay when the longest item has ended and goes back to idle. A run is
// synchronous: it returns only when the animation is over. The application
// owns one engine. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"

class IBase;
class uiEffectOverlay;
class uiPainter;

// Effect kinds.
constexpr uint32_t UIEFFECT_SLIDE = 1;
constexpr uint32_t UIEFFECT_FADE = 2;
// Easing kinds.
constexpr uint32_t UIEASE_LINEAR = 0;
constexpr uint32_t UIEASE_IN = 1;
constexpr uint32_t UIEASE_OUT = 2;

// What a caller describes of one item (zeroed first, then filled). All
// rectangles are in screen pixels, all times in milliseconds.
struct uiEffectParams {
  uint32_t kind;
  uint32_t totalTime;  // how long the item keeps the run going
  uint32_t duration;   // progress 0 to 100 percent over this time
  uint32_t delay;      // after the run's start, before the first update
  fwRect rect;         // fade: where the image stands
  uint8_t startOpacity;
  uint8_t endOpacity;
  uint32_t easing;
  fwRect startRect;  // slide: the image's place at progress 0
  fwRect endRect;    // slide: its place at progress 100
};

// The progress percent of an item `elapsed` ms into its `duration` with the
// easing kind; 0 at elapsed 0 for every kind (a duration of 0 never divides)
// and for an unknown kind.
int32_t ui_EaseProgress(uint32_t duration, uint32_t elapsed, uint32_t easing);

// One queued item: the captured image and where and how opaque it is drawn.
class uiTransitionEffect {
 public:
  // Takes a reference of its own to the image.
  uiTransitionEffect(IBase* image, const uiEffectParams& params);
  virtual ~uiTransitionEffect();
  // Draws the item (the kinds), then clears the paint flag and the dirty
  // rectangle.
  virtual void Draw(uiPainter* painter);
  // Moves the item to `percent` of its progress: 0 and nothing changes
  // above 100, else 1.
  virtual int Update(int32_t percent) = 0;

  uiTransitionEffect(const uiTransitionEffect&) = delete;
  uiTransitionEffect& operator=(const uiTransitionEffect&) = delete;

  const fwRect& DirtyRect() const { return m_dirty; }
  const fwRect& CurrentRect() const { return m_current; }
  uint8_t Opacity() const { return m_opacity; }
  uint8_t StartOpacity() const { return m_startOpacity; }
  uint8_t EndOpacity() const { return m_endOpacity; }
  uint32_t TotalTime() const { return m_totalTime; }
  uint32_t Duration() const { return m_duration; }
  uint32_t Delay() const { return m_delay; }
  uint32_t Easing() const { return m_easing; }
  uint8_t PaintFlag() const { return m_paint; }
  void SetPaintFlag(uint8_t flag) { m_paint = flag; }
  IBase* Image() const { return m_image; }

 protected:
  // The interpolated opacity at `percent`.
  void InterpolateOpacity(int32_t percent);

  IBase* m_image = nullptr;  // one reference
  fwRect m_dirty;
  fwRect m_current;
  uint32_t m_totalTime = 0;
  uint32_t m_duration = 0;
  uint32_t m_delay = 0;
  uint8_t m_startOpacity = 255;
  uint8_t m_endOpacity = 255;
  uint8_t m_opacity = 255;
  fwRect m_clip;  // {0, 0, client width, client height}
  uint32_t m_easing = UIEASE_LINEAR;
  uint8_t m_paint = 0;
};

// The image moves (and scales) from the start to the end rectangle.
class uiSlideEffect : public uiTransitionEffect {
 public:
  uiSlideEffect(IBase* image, const uiEffectParams& params);
  void Draw(uiPainter* painter) override;
  int Update(int32_t percent) override;

  const fwRect& StartRect() const { return m_start; }
  const fwRect& EndRect() const { return m_end; }

 private:
  fwRect m_start;
  fwRect m_end;
};

// The image stands in its rectangle while its opacity changes.
class uiFadeEffect : public uiTransitionEffect {
 public:
  uiFadeEffect(IBase* image, const uiEffectParams& params);
  void Draw(uiPainter* painter) override;
  int Update(int32_t percent) override;
};

class uiTransitionEngine {
 public:
  // The paint-background flag's colour of the zoom transitions.
  static constexpr uint32_t kZoomBackground = 0x484848;

  uiTransitionEngine();
  virtual ~uiTransitionEngine();
  uiTransitionEngine(const uiTransitionEngine&) = delete;
  uiTransitionEngine& operator=(const uiTransitionEngine&) = delete;

  // Queues an item of the parameters' kind: 1, or 0 for null parameters, a
  // null image, another kind or no memory. The caller's image reference is
  // released in every case (the item keeps its own).
  int AddEffect(IBase* image, const uiEffectParams* params);
  // The image drawn behind the items (null: the background colour); sets
  // the paint-background flag. The caller's reference is released.
  void SetBackground(IBase* image);
  // Plays every queued item and returns 1 when it is over; 0 when nothing
  // is queued (nothing is shown) or the overlay cannot be made (the items
  // are then dropped without showing anything).
  int Run();
  // Gives the overlay the client area's size (when there is one); 1.
  int ResizeOverlay();
  // One frame: the background and the items whose paint flag is set, in
  // the union of the items' dirty rectangles (the overlay's OnPaint).
  void Paint();

  // Public for the zoom transitions, which set them directly before a run.
  uint32_t backgroundColour = 0;
  uint8_t paintBackground = 0;

  uint32_t EffectCount() const { return m_items.GetCount(); }
  uiTransitionEffect* EffectAt(int32_t position) { return m_items.GetAt(position); }
  uiEffectOverlay* Overlay() const { return m_overlay; }
  IBase* Background() const { return m_background; }
  const fwRect& Bounds() const { return m_bounds; }
  uint32_t RunLength() const { return m_runLength; }
  uint32_t StartTime() const { return m_startTime; }

 private:
  // A new item of the parameters' kind, or null.
  static uiTransitionEffect* CreateEffect(IBase* image, const uiEffectParams* params);
  int CreateOverlay();
  void ClearEffects();
  // The union of the items' dirty rectangles into the bounds; the items to
  // draw (flag set) into `out`, in queue order.
  void ComputeBounds(fwTypedList<uiTransitionEffect>* out);
  void DrawBackground(uiPainter* painter);
  void Animate();
  void Finish();

  fwTypedList<uiTransitionEffect> m_items;  // owned items, queue order
  uiEffectOverlay* m_overlay = nullptr;     // owned
  IBase* m_background = nullptr;            // one reference
  fwRect m_bounds;
  uint32_t m_startTime = 0;
  uint32_t m_runLength = 0;
};
