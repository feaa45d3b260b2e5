/*
 * Draws scroll bars in several looks and answers which part of a bar a point falls on. A factory
 * picks the renderer class by look kind; the base class attaches a bar to its owner and builds the
 * part rectangles from the bar's origin, size, arrow length and thumb values. Hit tests use
 * coordinates that start at the bar's origin, while painting starts at 0, 0 of the canvas. Most of
 * the painting relies on the rectangle and thumb values stored in the bar, but the dots read the
 * owner's scroll state instead.
 */
#include "middleware/windows/mwScrollBarLook.h"

#include <new>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwBarPlacement.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"

// Eleven rows of eleven characters, plus the terminator. DrawIndicators takes '1' to '7' as colour
// words 0 to 6 of the active set and leaves the pixel alone for other characters.
const char kScrollDotGlyph[122] =
    "0000777000000773337700073332333700733212337073321112337732222222377322222223707333333370073333333700077333770000"
    "007770000";

namespace {

// Line and point drawing with a one-pixel pen.
class Pen {
 public:
  explicit Pen(mwCanvas* canvas) : m_canvas(canvas) {}
  void Colour(uint32_t colour) {
    const mwPen pen = {colour, 1};
    m_canvas->SetPen(&pen, nullptr);
  }
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const fwPoint a(x1, y1), b(x2, y2);
    m_canvas->DrawLine(&a, &b);
  }
  void Point(int32_t x, int32_t y) {
    const fwPoint p(x, y);
    m_canvas->DrawPoint(&p);
  }
  void Fill(uint32_t colour, const fwRect& rect) {
    mwColor c = colour;
    m_canvas->SetBrushColor(&c, nullptr);
    m_canvas->FillRect(&rect);
  }
  // A line given along the bar: (along, across) become (x, y) of a
  // vertical bar and (y, x) of a horizontal one.
  void Along(bool vertical, int32_t a1, int32_t c1, int32_t a2, int32_t c2) {
    if (vertical) Line(c1, a1, c2, a2);
    else Line(a1, c1, a2, c2);
  }

 private:
  mwCanvas* m_canvas;
};

// The four edges of {0, 0, w, h}.
void Frame(Pen& pen, int32_t w, int32_t h) {
  pen.Line(0, 0, 0, h);
  pen.Line(0, 0, w, 0);
  pen.Line(w, 0, w, h);
  pen.Line(0, h, w, h);
}

}  // namespace

// The caller owns the result, which is null when memory runs out. Kinds without a case of their
// own get the default renderer.
mwScrollRenderer* mw_NewScrollRenderer(uint32_t kind, mwScrollBar* bar) {
  switch (kind) {
    case 1: return new (std::nothrow) mwScrollRendererSlim(bar);
    case 2: return new (std::nothrow) mwScrollRendererCompact(bar);
    case 5: return new (std::nothrow) mwScrollRendererDots(bar);
    case 9: return new (std::nothrow) mwScrollRendererDotsLow(bar);
    default: return new (std::nothrow) mwScrollRendererDefault(bar);
  }
}

// ------------------------------------------------------------ base

fwResult mwScrollRenderer::Create(const fwRect* rect, IBase* owner, uintptr_t userData) {
  mwWindow* ownerWindow = mw_WindowOf(owner);
  if (!ownerWindow) return MW_E_INVALID_PARAMETER;
  m_bar->SetWindowStyle(BarStyle());
  m_bar->SetWindowRect(rect ? *rect : fwRect());
  m_bar->SetParentWindow(ownerWindow);
  m_bar->SetUserData(userData);
  // A new bar shows no thumb.
  m_bar->SetRange(uint32_t(m_bar->Length() > 0 ? m_bar->Length() : 0));
  m_bar->Relayout(0, 0);
  return ownerWindow->AttachScrollBar(m_bar, m_bar->Orientation(), static_cast<IScrollBar*>(m_bar));
}

// The part is cut to the bar's screen rectangle first, so an area outside it takes no press. Right
// and bottom edges are exclusive.
bool mwScrollRenderer::Hit(const fwRect& part, int32_t x, int32_t y) const {
  const fwRect visible = part.Intersect(m_bar->ScreenRect());
  return x >= visible.left && x < visible.right && y >= visible.top && y < visible.bottom;
}

void mwScrollRenderer::GetFirstArrowRect(fwRect* out) {
  const fwPoint o = m_bar->Origin();
  const int32_t w = m_bar->Rect().Width(), h = m_bar->Rect().Height(), a = GetArrowLength();
  if (m_bar->Vertical()) *out = fwRect(o.x, o.y, o.x + w, o.y + a);
  else *out = fwRect(o.x, o.y, o.x + a, o.y + h);
}

void mwScrollRenderer::GetSecondArrowRect(fwRect* out) {
  const fwPoint o = m_bar->Origin();
  const int32_t w = m_bar->Rect().Width(), h = m_bar->Rect().Height(), a = GetArrowLength();
  if (m_bar->Vertical()) *out = fwRect(o.x, o.y + h - a, o.x + w, o.y + h);
  else *out = fwRect(o.x + w - a, o.y, o.x + w, o.y + h);
}

// Leaves one pixel free next to each arrow. A vertical bar 200 high at origin 0 with arrows of 8
// has them at 0 to 8 and 192 to 200, and the track at 9 to 191.
void mwScrollRenderer::GetTrackRect(fwRect* out) {
  const fwPoint o = m_bar->Origin();
  fwRect first, second;
  GetFirstArrowRect(&first);
  GetSecondArrowRect(&second);
  *out = fwRect(o.x, o.y, o.x + m_bar->Rect().Width(), o.y + m_bar->Rect().Height());
  if (m_bar->Vertical()) {
    out->top = first.bottom + 1;
    out->bottom = second.top - 1;
  } else {
    out->left = first.right + 1;
    out->right = second.left - 1;
  }
}

// The thumb position counts from the start of the track: on a track from 9 to 191, position 69 and
// length 46 give 78 to 124.
void mwScrollRenderer::GetThumbRect(fwRect* out) {
  GetTrackRect(out);
  const int32_t p = int32_t(m_bar->ThumbPosition());
  const int32_t n = m_bar->ThumbLength();
  if (m_bar->Vertical()) {
    out->top += p;
    out->bottom = out->top + n;
  } else {
    out->left += p;
    out->right = out->left + n;
  }
}

bool mwScrollRenderer::HitFirstArrow(int32_t x, int32_t y) {
  fwRect r;
  GetFirstArrowRect(&r);
  return Hit(r, x, y);
}

bool mwScrollRenderer::HitSecondArrow(int32_t x, int32_t y) {
  fwRect r;
  GetSecondArrowRect(&r);
  return Hit(r, x, y);
}

bool mwScrollRenderer::HitTrack(int32_t x, int32_t y) {
  fwRect r;
  GetTrackRect(&r);
  return Hit(r, x, y);
}

// Returns 0 on the thumb, -1 before it and 1 after it. An empty thumb contains no point, so a
// press on the track then counts as before or after.
int mwScrollRenderer::ThumbSide(int32_t x, int32_t y) {
  fwRect r;
  GetThumbRect(&r);
  if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return 0;
  if (m_bar->Vertical()) return y < r.top ? -1 : 1;
  return x < r.left ? -1 : 1;
}

void mwScrollRenderer::DrawIndicators(mwCanvas*, const fwRect&) {}

const uint32_t* mwScrollRenderer::LookSet() const {
  const mwScrollLook* look = m_bar->Look();
  return look ? look->ColorSet(m_bar->ActiveSet()) : nullptr;
}

// ------------------------------------------------------------ default

fwResult mwScrollRendererDefault::Init() {
  mwEventManager* shell = m_bar->EventManager();
  if (!shell) {
    mwManager* manager = mw_PeekManager();
    shell = manager ? manager->Shell() : nullptr;
  }
  uintptr_t callback = 0, context = 0, metrics = 0;
  if (shell && shell->FindCustomDraw(CLSID_VSCROLLBAR, uint32_t(m_bar->Orientation()), &callback, &context, &metrics)) {
    // The entry's words: the paint callback, its context and the four-word
    // metrics record.
    m_bar->SetHook(callback, context, true);
    // The pointer is kept, not the numbers, so the record has to outlive this renderer.
    m_metrics = reinterpret_cast<const int32_t*>(metrics);
    m_info[0] = reinterpret_cast<uintptr_t>(static_cast<IScrollBar*>(m_bar));
    m_hasInfo = 1;
  }
  return MW_OK;
}

int32_t mwScrollRendererDefault::GetBarWidth() {
  if (m_bar->OwnerDrawActive() && m_metrics) return m_metrics[m_bar->Vertical() ? 1 : 3];
  return m_bar->BarWidth();
}

int32_t mwScrollRendererDefault::GetArrowLength() {
  // Bar width and arrow length take opposite words of the record: a vertical bar reads its width
  // from word 1 and its arrow from word 3, a horizontal one the other way round.
  if (m_bar->OwnerDrawActive() && m_metrics) return m_metrics[m_bar->Vertical() ? 3 : 1];
  const int32_t width = m_bar->BarWidth();
  // Half of the width beyond 8 is added: width 12 gives 10, and 9 still gives 8.
  return width == 8 ? 8 : 8 + (width - 8) / 2;
}

fwResult mwScrollRendererDefault::Paint(mwCanvas* canvas) {
  // A registered callback replaces the whole painting and gets the bar, thumb length and thumb
  // position through m_info; the canvas is not handed to it.
  if (m_bar->OwnerDrawActive() && m_bar->OwnerDrawCallback()) {
    m_info[1] = m_bar->ThumbLength();
    m_info[2] = m_bar->ThumbPosition();
    auto callback = reinterpret_cast<mwScrollDrawCallback>(m_bar->OwnerDrawCallback());
    return callback(0, 0, m_bar->OwnerDrawContext(), m_info);
  }
  const uint32_t* record = m_bar->ColorRecord();
  // Sets lie one after another in the record. The look's colours serve only when neither an
  // override nor the theme group yields a record.
  const uint32_t* s = record ? record + MW_LOOK_SET_WORDS * m_bar->ActiveSet() : LookSet();
  if (!s) return MW_FAIL;
  const int32_t W = m_bar->Rect().Width(), H = m_bar->Rect().Height();
  const int32_t T = m_bar->BarWidth(), A = GetArrowLength();
  const bool vertical = m_bar->Vertical();
  Pen pen(canvas);
  pen.Fill(s[0], fwRect(0, 0, W, H));
  pen.Colour(s[6]);
  Frame(pen, W, H);
  if (vertical) {
    pen.Line(0, A, W, A);
    pen.Line(0, H - A, W, H - A);
    pen.Colour(s[2]);
    // Three lines, shrinking toward the tip, build the arrow head. With T and A both 8 they run
    // from x 2 to 6 at y 5, from 3 to 5 at y 4 and end in the point 4, 3, so it points up.
    for (int32_t i = 2; i >= 0; --i) pen.Line(T / 2 - i, A / 2 + i - 1, T / 2 + i, A / 2 + i - 1);
    for (int32_t i = 2; i >= 0; --i) pen.Line(T / 2 - i, H - A / 2 - i + 1, T / 2 + i, H - A / 2 - i + 1);
    pen.Colour(s[3]);
    pen.Line(1, A, 1, H - A);
  } else {
    pen.Line(A, 0, A, H);
    pen.Line(W - A, 0, W - A, H);
    pen.Colour(s[2]);
    for (int32_t i = 2; i >= 0; --i) pen.Line(A / 2 + i - 1, T / 2 - i, A / 2 + i - 1, T / 2 + i);
    for (int32_t i = 2; i >= 0; --i) pen.Line(W - A / 2 - i + 1, T / 2 - i, W - A / 2 - i + 1, T / 2 + i);
    pen.Colour(s[3]);
    pen.Line(A, 1, W - A, 1);
  }
  const int32_t L = vertical ? H : W;
  if (m_bar->ThumbLength() == 0 || (vertical && H <= 2 * A)) return MW_OK;
  const int32_t p = int32_t(m_bar->ThumbPosition());
  int32_t n = m_bar->ThumbLength();
  // Cuts the thumb at the second arrow: with L 200, A 8, p 150 and n 46 the end 204 passes 192, so
  // n becomes 34.
  if (A + p + n > L - A) n = L - A - (A + p);
  if (n <= 0) return MW_OK;
  const int32_t y0 = A + p;
  // The thumb body uses word 1, its left and top edges word 5 and its right and bottom edges word
  // 4, in both orientations.
  pen.Colour(s[1]);
  if (vertical) {
    pen.Line(3, y0 + 1, 3, y0 + n - 1);
    for (int32_t x = 4; x < T - 3; ++x) pen.Line(x, y0 + 1, x, y0 + n - 1);
    pen.Colour(s[5]);
    pen.Line(2, y0, 2, y0 + n - 1);
    pen.Line(3, y0, T - 3, y0);
    pen.Colour(s[4]);
    pen.Line(T - 3, y0, T - 3, y0 + n);
    pen.Line(3, y0 + n, T - 3, y0 + n);
  } else {
    pen.Line(y0 + 1, 3, y0 + n - 2, 3);
    for (int32_t y = 4; y < T - 3; ++y) pen.Line(y0 + 1, y, y0 + n - 2, y);
    pen.Colour(s[5]);
    pen.Line(y0, 2, y0 + n - 1, 2);
    pen.Line(y0, 3, y0, T - 3);
    pen.Colour(s[4]);
    pen.Line(y0, T - 3, y0 + n - 1, T - 3);
    pen.Line(y0 + n - 1, 3, y0 + n - 1, T - 3);
  }
  return MW_OK;
}

// ------------------------------------------------------------ slim

uint32_t mwScrollRendererSlim::BarStyle() const { return MWS_POINTERTARGET; }

int32_t mwScrollRendererSlim::GetBarWidth() {
  mwEventManager* shell = m_bar->EventManager();
  if (!shell) {
    mwManager* manager = mw_PeekManager();
    shell = manager ? manager->Shell() : nullptr;
  }
  // The bar's own width counts only once the shell reports a width as set; until then, or with no
  // shell, the answer is 5.
  return shell && shell->ScrollBarWidthSet() ? m_bar->BarWidth() : 5;
}

fwResult mwScrollRendererSlim::Paint(mwCanvas* canvas) {
  const uint32_t* s = LookSet();
  if (!s) return MW_FAIL;
  const int32_t W = m_bar->Rect().Width(), H = m_bar->Rect().Height();
  const bool vertical = m_bar->Vertical();
  Pen pen(canvas);
  pen.Fill(s[5], fwRect(0, 0, W, H));
  pen.Colour(s[6]);
  Frame(pen, W, H);
  const int32_t n = m_bar->ThumbLength();
  if (n == 0) return MW_OK;
  // Across the bar from 3 to the bar width - 2; along it from 2 after the
  // thumb position, 4 shorter than the thumb, cut at the end of the bar.
  const int32_t L = vertical ? H : W;
  const int32_t c1 = 3, c2 = GetBarWidth() - 2;
  const int32_t a1 = int32_t(m_bar->ThumbPosition()) + 2;
  int32_t a2 = a1 + n - 4;
  if (a2 > L) a2 = L;
  // The margins use up a thumb of 4 pixels or less, and then only the background and frame show.
  if (c2 <= c1 || a2 <= a1) return MW_OK;
  pen.Fill(s[3], vertical ? fwRect(c1, a1, c2, a2) : fwRect(a1, c1, a2, c2));
  pen.Colour(s[4]);
  pen.Along(vertical, a1, c1, a2 - 1, c1);
  pen.Along(vertical, a1, c2 - 1, a2 - 1, c2 - 1);
  pen.Along(vertical, a1, c1, a1, c2 - 1);
  pen.Along(vertical, a2 - 1, c1, a2 - 1, c2 - 1);
  return MW_OK;
}

// ------------------------------------------------------------ compact

uint32_t mwScrollRendererCompact::BarStyle() const { return MWS_POINTERTARGET; }

fwResult mwScrollRendererCompact::Paint(mwCanvas* canvas) {
  const uint32_t* s = LookSet();
  if (!s) return MW_FAIL;
  const int32_t W = m_bar->Rect().Width(), H = m_bar->Rect().Height();
  const int32_t A = GetArrowLength();
  const bool vertical = m_bar->Vertical();
  Pen pen(canvas);
  pen.Fill(s[5], fwRect(0, 0, W, H));
  pen.Colour(s[6]);
  const fwRect outline(0, 0, W, H);
  canvas->DrawRect(&outline);
  if (vertical) {
    pen.Line(0, A, W, A);
    pen.Line(0, H - A, W, H - A);
    pen.Colour(s[1]);
    // The arrow heads have fixed coordinates across the bar and fixed distances from its ends, so
    // they do not scale with the bar's width or arrow length.
    pen.Line(5, 2, 7, 4);
    pen.Line(5, 2, 3, 4);
    pen.Line(7, 5, 3, 5);
    pen.Line(5, H - 2, 7, H - 4);
    pen.Line(5, H - 2, 3, H - 4);
    pen.Line(7, H - 5, 3, H - 5);
    pen.Colour(s[0]);
    pen.Point(5, 3);
    pen.Line(6, 4, 4, 4);
    pen.Point(5, H - 3);
    pen.Line(6, H - 4, 4, H - 4);
  } else {
    pen.Line(A, 0, A, H);
    pen.Line(W - A, 0, W - A, H);
    pen.Colour(s[1]);
    pen.Line(2, 4, 4, 6);
    pen.Line(2, 4, 4, 2);
    pen.Line(5, 6, 5, 2);
    pen.Line(W - 2, 4, W - 4, 6);
    pen.Line(W - 2, 4, W - 4, 2);
    pen.Line(W - 5, 6, W - 5, 2);
    pen.Colour(s[0]);
    pen.Point(3, 4);
    pen.Line(4, 5, 4, 3);
    pen.Point(W - 3, 4);
    pen.Line(W - 4, 5, W - 4, 3);
  }
  const int32_t n = m_bar->ThumbLength();
  if (n == 0) return MW_OK;
  pen.Fill(s[5], vertical ? fwRect(1, A + 1, W - 1, H - A - 1) : fwRect(A + 1, 1, W - A - 1, H - 1));
  // The extra 1 matches the free pixel in GetTrackRect, so the drawn thumb starts where
  // GetThumbRect puts it.
  const int32_t y = A + 1 + int32_t(m_bar->ThumbPosition());
  pen.Colour(s[4]);
  pen.Along(vertical, y, 4, y, 6);
  pen.Along(vertical, y + 1, 3, y + n - 4, 3);
  pen.Along(vertical, y + 1, 7, y + n - 4, 7);
  pen.Along(vertical, y + n - 3, 6, y + n - 3, 4);
  pen.Fill(s[3], vertical ? fwRect(4, y + 1, 6, y + n - 4) : fwRect(y + 1, 4, y + n - 4, 6));
  return MW_OK;
}

// ------------------------------------------------------------ dots

fwResult mwScrollRendererDots::Paint(mwCanvas* canvas) {
  DrawIndicators(canvas, fwRect(0, 0, m_bar->Rect().Width(), m_bar->Rect().Height()));
  return MW_OK;
}

// Needs no thumb values: scroll offset, content and client size are read from the owner at the
// time of the call. Without a look or an owner nothing is drawn.
void mwScrollRendererDots::DrawIndicators(mwCanvas* canvas, const fwRect& rect) {
  const uint32_t* s = LookSet();
  mwWindow* owner = m_bar->Parent();
  if (!s || !owner) return;
  const fwPoint scroll = owner->Scroll();
  int32_t contentWidth = 0, contentHeight = 0, clientWidth = 0, clientHeight = 0;
  owner->GetContentSize(&contentWidth, &contentHeight);
  owner->GetClientWidth(0, &clientWidth);
  owner->GetClientHeight(0, &clientHeight);
  const int32_t W = rect.Width(), H = rect.Height();
  Pen pen(canvas);
  auto glyph = [&](int32_t x, int32_t y, bool mirrored) {
    for (int32_t r = 0; r < 11; ++r) {
      for (int32_t c = 0; c < 11; ++c) {
        const char ch = kScrollDotGlyph[11 * r + c];
        if (ch < '1' || ch > '7') continue;
        pen.Colour(s[ch - '1']);
        // Mirrored turns the glyph upside down: row 0 lands on y + 10 and row 10 on y.
        pen.Point(x + c, mirrored ? y + 10 - r : y + r);
      }
    }
  };
  if (m_bar->Vertical()) {
    if (scroll.y != 0) glyph(1, 1, false);
    // With content 500 and client 200, offset 100 shows both marks; at 300 the sum is 500, no
    // longer below the content, and this one goes.
    if (int64_t(scroll.y) + clientHeight < contentHeight) glyph(1, H - 11, true);
  } else {
    if (scroll.x != 0) glyph(1, H - 11, false);
    if (int64_t(scroll.x) + clientWidth < contentWidth) glyph(W - 11, H - 11, true);
  }
}

// Puts the first arrow's hit area just above the second one's, in both orientations. With height
// 200 and arrow length 8 it covers 183 to 191, one pixel short of the second at 192. PressAction
// tests this arrow before the track, so it wins where they overlap.
bool mwScrollRendererDotsLow::HitFirstArrow(int32_t x, int32_t y) {
  const fwPoint o = m_bar->Origin();
  const int32_t w = m_bar->Rect().Width(), h = m_bar->Rect().Height(), a = GetArrowLength();
  const int32_t top = o.y + h - (2 * a + 1);
  return Hit(fwRect(o.x, top, o.x + w, top + a), x, y);
}
