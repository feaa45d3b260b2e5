// The stand-in core's surface.
#include "standins/core/cvSurface.h"

#include <algorithm>
#include <new>

#include "framework/ids/cvClassIds.h"
#include "standins/core/cvAutomation.h"

namespace {

// Low is tested first, so the bounds must come in order, low <= high: Within(150, 0, 100) gives
// 100 and Within(-5, 0, 100) gives 0.
int32_t Within(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

bool SizeFits(int32_t width, int32_t height) { return width >= 1 && height >= 1; }

}  // namespace

cvSurface::~cvSurface() = default;

cvSurface* cvSurface::From(IBase* object) {
  // QueryInterface below adds no reference, so the pointer is borrowed from the caller's object.
  // The cast goes back through IEngineSurface because that is the type the void* was made from.
  void* out = nullptr;
  if (!object || fw_Failed(object->QueryInterface(CORE_CLSID_SURFACE, &out))) return nullptr;
  return static_cast<cvSurface*>(static_cast<IEngineSurface*>(out));
}

fwResult cvSurface::QueryInterface(fwClassId id, void** out) {
  if (!out) return CORE_FAIL;
  *out = nullptr;
  if (id != CORE_CLSID_SURFACE) return CORE_FAIL;
  *out = static_cast<IEngineSurface*>(this);
  return CORE_OK;
}

// Ends with pixels of exactly m_width by m_height, or false. Pixels that already fit are kept, and
// whitened if StartOver asked for it.
bool cvSurface::Made() {
  if (m_target.image && m_target.width == m_width && m_target.height == m_height) {
    if (m_startOver) {
      // As a new image starts: white all over.
      ICanvas* canvas = m_target.canvas;
      const fwRect all(0, 0, m_width, m_height);
      mwColor white = mw_Rgb(255, 255, 255), old = mw_Rgb(255, 255, 255);
      // A clip rectangle left by earlier drawing would keep part of the old picture from being
      // whitened.
      canvas->ResetClipRect();
      canvas->SetBrushColor(&white, &old);
      canvas->FillRect(&all);
      canvas->SetBrushColor(&old, nullptr);
      m_startOver = false;
    }
    return true;
  }
  // The size differs or nothing is made yet. Both flags describe the old pixels, so they are reset
  // before the new ones are made.
  m_target.Drop();
  m_startOver = false;
  m_imageOut = false;
  return m_width > 0 && m_height > 0 && m_target.Make(m_width, m_height);
}

void cvSurface::StartOver() {
  if (m_imageOut) m_target.Drop();
  m_imageOut = false;
  m_startOver = true;
}

void cvSurface::Clamp() {
  const int32_t w = m_width, h = m_height;
  // Left and top go first because they are the lower bounds of right and bottom. In an image 100
  // wide, an area from 120 to 150 becomes 100 to 100, which is empty, and Update skips it.
  m_render.left = Within(m_render.left, 0, w);
  m_render.top = Within(m_render.top, 0, h);
  m_render.right = Within(m_render.right, m_render.left, w);
  m_render.bottom = Within(m_render.bottom, m_render.top, h);
  // Page positions: never negative, and far enough from the end of the
  // range that the render area's page rectangle stays in it.
  m_origin.x = Within(m_origin.x, 0, 0x3FFFFFFF);
  m_origin.y = Within(m_origin.y, 0, 0x3FFFFFFF);
}

fwResult cvSurface::SetSize(int32_t width, int32_t height, int32_t flag) {
  m_flag = flag;
  StartOver();
  // Zeroed before the check, so a refused size leaves a surface without pixels: GetImage and
  // Update then answer CORE_E_NOT_FOUND.
  m_width = m_height = 0;
  if (!SizeFits(width, height)) return CORE_FAIL;
  m_width = width;
  m_height = height;
  m_render = fwRect(0, 0, width, height);
  Clamp();
  return CORE_OK;
}

fwResult cvSurface::Stop() {
  m_renderer = nullptr;
  return CORE_OK;
}

fwResult cvSurface::GetImage(IBase** out) {
  if (!out) return CORE_FAIL;
  // The result of Update is not looked at: without a renderer the image still goes out, as Made
  // leaves it.
  if (m_stale) {
    m_stale = false;
    Update();
  }
  *out = Made() ? m_target.image : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  m_imageOut = true;
  return CORE_OK;
}

fwResult cvSurface::GetOrigin(int32_t* x, int32_t* y) {
  if (!x || !y) return CORE_FAIL;
  *x = m_origin.x;
  *y = m_origin.y;
  return CORE_OK;
}

fwResult cvSurface::SetOrigin(int32_t x, int32_t y, int32_t flag) {
  m_origin = fwPoint(x, y);
  Clamp();
  // With any other flag the pixels keep showing the old origin until the next Update.
  return flag == 1 ? Update() : CORE_OK;
}

fwResult cvSurface::GetSize(int32_t* width, int32_t* height) {
  if (!width || !height) return CORE_FAIL;
  *width = m_width;
  *height = m_height;
  return CORE_OK;
}

fwResult cvSurface::SetRenderOffset(int32_t x, int32_t y) {
  // Taken before the area is overwritten. In an image 100 wide, an area 80 wide moved to x = 50
  // ends at 100 and is 50 wide from then on; moving it back to 0 doesn't bring the 80 back.
  const int32_t w = m_render.Width(), h = m_render.Height();
  m_render = fwRect(fwPoint(x, y), fwSize(w, h));
  // The size stays as far as the image lets it from the new offset.
  m_render.left = Within(x, 0, m_width);
  m_render.top = Within(y, 0, m_height);
  m_render.right = int32_t(std::min<int64_t>(int64_t(m_render.left) + w, m_width));
  m_render.bottom = int32_t(std::min<int64_t>(int64_t(m_render.top) + h, m_height));
  Clamp();
  return CORE_OK;
}

fwResult cvSurface::GetRenderOffset(int32_t* x, int32_t* y) {
  if (!x || !y) return CORE_FAIL;
  *x = m_render.left;
  *y = m_render.top;
  return CORE_OK;
}

fwResult cvSurface::SetRenderSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return CORE_FAIL;
  // Added in 64 bits, since the offset plus a large width can pass the int32_t range.
  m_render.right = int32_t(std::min<int64_t>(int64_t(m_render.left) + width, m_width));
  m_render.bottom = int32_t(std::min<int64_t>(int64_t(m_render.top) + height, m_height));
  Clamp();
  return CORE_OK;
}

fwResult cvSurface::GetRenderSize(int32_t* width, int32_t* height) {
  if (!width || !height) return CORE_FAIL;
  *width = m_render.Width();
  *height = m_render.Height();
  return CORE_OK;
}

fwResult cvSurface::Update() {
  m_stale = false;
  // Testing the width is enough: SetSize and Resize set both sides to at least 1 or both to 0.
  if (m_width < 1) return CORE_E_NOT_FOUND;
  Clamp();
  if (!m_renderer || m_render.IsRectEmpty()) return CORE_OK;
  if (!Made()) return CORE_E_NOT_FOUND;
  // With the origin at y = 500 and a render area from 10 to 110, page rows 510 to 610 are painted
  // at canvas row 10.
  const fwRect page(int32_t(int64_t(m_origin.x) + m_render.left), int32_t(int64_t(m_origin.y) + m_render.top),
                    int32_t(int64_t(m_origin.x) + m_render.right), int32_t(int64_t(m_origin.y) + m_render.bottom));
  m_renderer->RenderInto(m_target.canvas, page, m_render.left, m_render.top);
  return CORE_OK;
}

fwResult cvSurface::Resize(int32_t width, int32_t height) {
  // The pixels start over, at this size, when next asked for.
  StartOver();
  const bool fits = SizeFits(width, height);
  m_width = fits ? width : 0;
  m_height = fits ? height : 0;
  // Unlike SetSize, this keeps the render area and cuts it to the new size. It doesn't grow with
  // the image, and a refused size leaves it empty until SetRenderSize or SetSize sets it again.
  Clamp();
  return fits ? CORE_OK : CORE_FAIL;
}

fwResult cvSurface::GetCanvas(IBase** out) {
  // Unlike GetImage, this neither renders a stale page nor sets m_imageOut, so a later StartOver
  // may whiten these same pixels.
  if (!out) return CORE_FAIL;
  *out = Made() ? m_target.canvas : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  return CORE_OK;
}

fwResult cv_CreateSurface(IBase** out) {
  if (!out) return CORE_FAIL;
  auto* surface = new (std::nothrow) cvSurface();
  *out = static_cast<IEngineSurface*>(surface);
  return surface ? CORE_OK : CORE_FAIL;
}
