/*
 * Keeps a window's picture in an image buffer and copies changed parts of it to the screen. Paints
 * add their rectangles to m_offArea, the cycle clips that area to what was painted, and
 * FlushOffscreen draws it and empties it. A buffer is either owned or borrowed from another
 * window, told apart by MWF_BORROWED, and a borrower holds a reference of its own. Scrolling along
 * one axis shifts an owned buffer and repaints just the strip that came into view.
 */
#include "middleware/windows/mwPaintOffscreen.h"

#include <initializer_list>
#include <new>

#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwPaintCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

// Builds the box around both areas. Adding 5, 15 to 40, 25 to an area at 10, 10 of 20 by 20 gives
// x 5 and y 10, a width of 40 - 5 = 35 and a height of 30 - 10 = 20. An empty area takes its
// corner from the new rectangle, so the zeros of a cleared area do not pull it to 0, 0.
mwOffscreenArea mw_OffscreenAreaAdd(const mwOffscreenArea& a, const fwRect& add) {
  int32_t l = Max(add.left, 0);
  int32_t t = Max(add.top, 0);
  mwOffscreenArea out;
  out.x = (a.width != 0 && l >= a.x) ? a.x : l;
  out.y = (a.height != 0 && t >= a.y) ? a.y : t;
  out.width = int32_t(Max(int32_t(int64_t(a.x) + a.width), add.right) - int64_t(out.x));
  out.height = int32_t(Max(int32_t(int64_t(a.y) + a.height), add.bottom) - int64_t(out.y));
  return out;
}

// Cutting an area at 10, 10 of 20 by 20 to 15, 5 to 25, 60 gives x 15, y 10, width 25 - 15 = 10
// and height 30 - 10 = 20. A clip from 40, 40 to 50, 50 would give a width of 30 - 40 = -10, which
// becomes 0.
mwOffscreenArea mw_OffscreenAreaClip(const mwOffscreenArea& a, const fwRect& clip) {
  int32_t l = Max(clip.left, 0);
  int32_t t = Max(clip.top, 0);
  mwOffscreenArea out;
  out.x = (a.width != 0 && l <= a.x) ? a.x : l;
  out.y = (a.height != 0 && t <= a.y) ? a.y : t;
  out.width = Max(int32_t(Min(clip.right, int32_t(int64_t(a.x) + a.width)) - int64_t(out.x)), 0);
  out.height = Max(int32_t(Min(clip.bottom, int32_t(int64_t(a.y) + a.height)) - int64_t(out.y)), 0);
  return out;
}

// ------------------------------------------------------------ the buffer

fwResult mwWindow::SetOffscreen(int flag) {
  if (OwnsOffscreen()) {
    // The canvas may still be painting into this buffer, since EndPaint keeps it for a window with
    // its own buffer. It is therefore finished before the buffer is released.
    mw_PaintFinish(&m_canvas);
    m_offscreen->Release();
    m_offscreen = nullptr;
  }
  // With flag 0 a borrowed buffer stays in place; only an owned one has been given up by now.
  if (!flag) return MW_OK;
  if (m_state & MWF_BORROWED) {
    // A borrowed buffer is let go: only the reference this window took.
    if (mwWindowSnapshot* borrowed = m_offscreen) {
      m_offscreen = nullptr;
      borrowed->Release();
    }
    m_state &= ~MWF_BORROWED;
  }
  auto* buffer = new (std::nothrow) mwWindowSnapshot();
  if (!buffer) return MW_FAIL;
  buffer->AddRef();
  // A window with no width or height still gets a buffer of at least 1 by 1.
  fwSize size(m_rect.Width() > 1 ? m_rect.Width() : 1, m_rect.Height() > 1 ? m_rect.Height() : 1);
  if (fw_Failed(buffer->Create(&size, 0))) {
    buffer->Release();
    return MW_FAIL;
  }
  // Stored only once Create has succeeded, so a failure leaves the window without a buffer rather
  // than with an unusable one.
  m_offscreen = buffer;
  m_state &= ~MWF_BORROWED;
  // The new buffer holds no picture of the window yet, so the next paint has to fill it.
  m_bufferDirty = 1;
  m_offArea = {};
  return MW_OK;
}

fwResult mwWindow::ShareOffscreen(IBase* windowInterface) {
  mwWindow* other = mw_WindowOf(windowInterface);
  if (!other) return MW_FAIL;
  // A lender without a buffer, or one whose buffer is already in use here, is success and changes
  // nothing.
  if (!other->m_offscreen || other->m_offscreen == m_offscreen) return MW_OK;
  // The borrower holds its own reference, so that the buffer outlives a
  // lender deleted first.
  mwWindowSnapshot* lent = other->m_offscreen;
  lent->AddRef();
  if (mwWindowSnapshot* old = m_offscreen) {
    if (OwnsOffscreen()) mw_PaintFinish(&m_canvas);
    m_offscreen = nullptr;
    old->Release();
  }
  m_offscreen = lent;
  m_state |= MWF_BORROWED;
  return MW_OK;
}

fwResult mwWindow::GetOffscreenBuffer(IBase** out) {
  if (!out || !m_offscreen) return MW_BUFFER_NONE;
  m_offscreen->AddRef();
  *out = m_offscreen;
  return MW_BUFFER_OK;
}

fwResult mwWindow::AddOffscreenArea(const fwRect* rect) {
  if (!rect) return MW_FAIL;
  m_offArea = mw_OffscreenAreaAdd(m_offArea, *rect);
  return MW_OK;
}

fwResult mwWindow::ClipOffscreenArea(const fwRect& screenRect) {
  fwRect clip = screenRect;
  // Screen to window positions: with an origin of 100, 50 the point 120, 60 becomes 20, 10, which
  // is how m_offArea is kept.
  clip.OffsetRect(fw_geometry::Sub(0, m_originX), fw_geometry::Sub(0, m_originY));
  m_offArea = mw_OffscreenAreaClip(m_offArea, clip);
  return MW_OK;
}

fwResult mwWindow::SetOffscreenFrozen(int flag) {
  if (flag) m_state |= MWF_FROZEN;
  else m_state &= ~MWF_FROZEN;
  return MW_OK;
}

fwResult mwWindow::IsOffscreenFrozen(uint8_t* out) {
  if (!out) return MW_FAIL;
  *out = (m_state & MWF_FROZEN) ? 1 : 0;
  return MW_OK;
}

fwResult mwWindow::GetSnapshotCanvas(mwCanvas** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  if (!m_offscreen) return MW_FAIL;
  m_offscreen->GetCanvas(out);
  if (!*out) return MW_FAIL;
  (*out)->AddRef();
  return MW_OK;
}

// ------------------------------------------------------------ copies

fwResult mwWindow::FlushOffscreen(fwRect* grow) {
  // Finished before the test below, so that a paint kept open by EndPaint ends even when there is
  // nothing to copy.
  mw_PaintFinish(&m_canvas);
  // A frozen buffer returns before m_offArea is emptied, so the area keeps growing until a later
  // flush can copy it.
  if (m_offArea.width <= 0 || m_offArea.height <= 0 || OffscreenFrozen() || !m_offscreen) return MW_OK;
  IBase* image = nullptr;
  m_offscreen->GetImage(&image);
  mwCanvas* canvas = mw_PaintTakeCanvas();
  if (canvas && image) {
    mw_PaintSetWindowHeld(canvas);
    // Direct 1 binds to the screen. The source is read at buffer positions and the target adds the
    // scroll offset: with m_scrollY 30, the row at 10 is drawn at 40.
    mw_PaintBegin(canvas, this, 1, 0);
    mw_PaintDrawImage(canvas, image,
                      fwPoint(fw_geometry::Add(m_offArea.x, m_scrollX), fw_geometry::Add(m_offArea.y, m_scrollY)),
                      fwSize(m_offArea.width, m_offArea.height), fwPoint(m_offArea.x, m_offArea.y));
  }
  mw_PaintFinish(&canvas);
  if (image) image->Release();
  m_offArea = {};
  if (grow) grow->UnionWith(m_screenRect);
  return MW_OK;
}

fwResult mwWindow::CopyOffscreenRect(const fwRect& rect) {
  if (!m_offscreen) return MW_FAIL;
  IBase* image = nullptr;
  m_offscreen->GetImage(&image);
  if (!image) return MW_FAIL;
  mwCanvas* canvas = mw_PaintTakeCanvas();
  fwResult result = MW_FAIL;
  if (canvas) {
    mw_PaintBegin(canvas, this, 0, 0);
    result = mw_PaintDrawImage(canvas, image,
                               fwPoint(fw_geometry::Add(rect.left, m_scrollX), fw_geometry::Add(rect.top, m_scrollY)),
                               fwSize(rect.Width(), rect.Height()), fwPoint(rect.left, rect.top));
    mw_PaintEnd(canvas);
    canvas->Release();
  }
  image->Release();
  return result;
}

// ------------------------------------------------------------ scrolling

fwResult mwWindow::ScrollOffscreen(const fwRect& oldVisible, const fwRect& newVisible) {
  mwCanvas* canvas = nullptr;
  GetSnapshotCanvas(&canvas);
  bool scaled = mw_PaintZoom(canvas) != 100;
  int32_t dx = fw_geometry::Sub(newVisible.left, oldVisible.left);
  int32_t dy = fw_geometry::Sub(newVisible.top, oldVisible.top);
  bool borrowed = (m_state & MWF_BORROWED) != 0;
  // Only a move along one axis shifts the buffer. When the visible top goes from 0 to 20, the
  // content moves up by 20, and an invalid area waiting at 50 to 60 moves along with it to 30 to
  // 40.
  if (!borrowed && ((dx != 0) != (dy != 0))) {
    // The content moves the other way inside the buffer.
    mw_PaintScrollArea(canvas, dx > 0 ? dx : 0, dy > 0 ? dy : 0, dx < 0 ? -dx : 0, dy < 0 ? -dy : 0);
    if (!m_invalid.IsRectEmpty()) {
      m_invalid.OffsetRect(-dx, -dy);
      m_invalid.IntersectWith(m_screenRect);
    }
  }
  if (dx != 0 && dy != 0) {
    // The buffer was not shifted: none of it lies where the new content
    // goes, so all of it is painted again, scaled or not (the two strips
    // alone would leave the old picture in the middle).
    (void)scaled;
    InvalidateRect(nullptr, 0);
  } else if (dy != 0) {
    // The strip is the newly visible band plus one pixel on either side. If the bottom goes from
    // 100 to 120, rows 99 to 121 are invalidated.
    fwRect strip = dy < 0 ? fwRect(newVisible.left, newVisible.top - 1, newVisible.right, oldVisible.top + 1)
                          : fwRect(newVisible.left, oldVisible.bottom - 1, newVisible.right, newVisible.bottom + 1);
    InvalidateRect(&strip, 0);
  } else if (dx != 0) {
    fwRect strip = dx < 0 ? fwRect(newVisible.left - 1, newVisible.top, oldVisible.left + 1, newVisible.bottom)
                          : fwRect(oldVisible.right - 1, newVisible.top, newVisible.right + 1, newVisible.bottom);
    InvalidateRect(&strip, 0);
  }
  for (IBase* bar : {m_vbar, m_hbar}) {
    if (mwWindow* w = mw_WindowOf(bar)) w->Update();
  }
  if (m_corner) m_corner->Update();
  Update();
  if (canvas) canvas->Release();
  // The shift changed the whole visible part of the buffer, not just the strip, so all of it is
  // marked for copying, relative to the window's origin.
  if (!borrowed) {
    fwRect visible = newVisible;
    visible.OffsetRect(fw_geometry::Sub(0, m_scrollX), fw_geometry::Sub(0, m_scrollY));
    AddOffscreenArea(&visible);
  }
  return MW_OK;
}
