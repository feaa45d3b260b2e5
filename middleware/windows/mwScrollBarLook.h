// The renderers of the scroll bar: per look kind the bar's width, arrow
// length and minimum thumb, the hit tests and part rectangles (screen
// positions) and the painting. Kind 0 and unknown kinds take the default
// renderer (with its owner-draw entry), 1 slim, 2 compact, 5 dots, 9
// dots-low. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class IBase;
class mwCanvas;
class mwScrollBar;

// The owner-draw callback of a custom-drawn bar: (0, 0, context, paint
// information {bar, thumb length, thumb position, reserved}).
typedef fwResult (*mwScrollDrawCallback)(uintptr_t, uintptr_t, uintptr_t context, uintptr_t* info);

// The 11 x 11 indicator glyph of the dot looks, row by row.
extern const char kScrollDotGlyph[122];

class mwScrollRenderer {
 public:
  explicit mwScrollRenderer(mwScrollBar* bar) : m_bar(bar) {}
  virtual fwResult Paint(mwCanvas* canvas) = 0;
  virtual fwResult Create(const fwRect* rect, IBase* owner, uintptr_t userData);
  virtual fwResult Init() { return MW_OK; }
  virtual ~mwScrollRenderer() = default;
  virtual int32_t GetBarWidth() = 0;
  virtual int32_t GetArrowLength() = 0;
  virtual int32_t GetMinThumbLength() = 0;
  // Points in screen positions.
  virtual bool HitFirstArrow(int32_t x, int32_t y);
  virtual bool HitSecondArrow(int32_t x, int32_t y);
  virtual bool HitTrack(int32_t x, int32_t y);
  // 0 on the thumb, -1 before it, 1 after it.
  virtual int ThumbSide(int32_t x, int32_t y);
  virtual void GetFirstArrowRect(fwRect* out);
  virtual void GetSecondArrowRect(fwRect* out);
  virtual void GetTrackRect(fwRect* out);
  virtual void GetThumbRect(fwRect* out);
  virtual void DrawIndicators(mwCanvas* canvas, const fwRect& rect);

  mwScrollBar* Bar() const { return m_bar; }

 protected:
  // The window style the renderer gives its bar.
  virtual uint32_t BarStyle() const { return 0; }
  // Whether the point lies in the part cut by the bar's visible screen
  // rectangle.
  bool Hit(const fwRect& part, int32_t x, int32_t y) const;
  // The active colour set of the look record.
  const uint32_t* LookSet() const;

  mwScrollBar* m_bar;
};

// Kind 0 (and every kind without a renderer of its own).
class mwScrollRendererDefault : public mwScrollRenderer {
 public:
  using mwScrollRenderer::mwScrollRenderer;
  fwResult Paint(mwCanvas* canvas) override;
  fwResult Init() override;
  int32_t GetBarWidth() override;
  int32_t GetArrowLength() override;
  int32_t GetMinThumbLength() override { return 4; }
  // The paint information handed to the owner-draw callback.
  const uintptr_t* PaintInfo() const { return m_info; }

 private:
  uintptr_t m_info[4] = {};
  const int32_t* m_metrics = nullptr;  // four words of the custom-draw entry
  uint8_t m_hasInfo = 0;
};

// Kind 1: no arrows, a narrow bar.
class mwScrollRendererSlim : public mwScrollRenderer {
 public:
  using mwScrollRenderer::mwScrollRenderer;
  fwResult Paint(mwCanvas* canvas) override;
  int32_t GetBarWidth() override;
  int32_t GetArrowLength() override { return 0; }
  int32_t GetMinThumbLength() override { return 4; }

 protected:
  uint32_t BarStyle() const override;
};

// Kind 2: a 10-pixel bar with small arrows and a capsule thumb.
class mwScrollRendererCompact : public mwScrollRenderer {
 public:
  using mwScrollRenderer::mwScrollRenderer;
  fwResult Paint(mwCanvas* canvas) override;
  int32_t GetBarWidth() override { return 10; }
  int32_t GetArrowLength() override { return 7; }
  int32_t GetMinThumbLength() override { return 4; }

 protected:
  uint32_t BarStyle() const override;
};

// Kind 5: two dots that show whether content lies before and after.
class mwScrollRendererDots : public mwScrollRenderer {
 public:
  using mwScrollRenderer::mwScrollRenderer;
  fwResult Paint(mwCanvas* canvas) override;
  int32_t GetBarWidth() override { return 13; }
  int32_t GetArrowLength() override { return 11; }
  int32_t GetMinThumbLength() override { return 0; }
  bool HitTrack(int32_t, int32_t) override { return false; }
  void DrawIndicators(mwCanvas* canvas, const fwRect& rect) override;
};

// Kind 9: the dots, with the first arrow tested on a band above the second.
class mwScrollRendererDotsLow : public mwScrollRendererDots {
 public:
  using mwScrollRendererDots::mwScrollRendererDots;
  bool HitFirstArrow(int32_t x, int32_t y) override;
};

// A renderer for a look kind (null without memory): 1, 2, 5, 9 their own,
// anything else the default.
mwScrollRenderer* mw_NewScrollRenderer(uint32_t kind, mwScrollBar* bar);
