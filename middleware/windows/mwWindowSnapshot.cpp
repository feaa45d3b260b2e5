/*
 * Captures a window's content into an off-screen image through a canvas bound to that image. The
 * constructor makes both objects, Create allocates the pixels and binds the canvas, and Resize
 * then only changes the used part of that allocation. A capture works out its extent from the
 * scale and the used size, moves the window to the origin unscrolled, lets the event manager paint
 * it and then restores position and scroll. Pixel work goes through operations installed from
 * outside, so these must be in place before Create.
 */
#include "middleware/windows/mwWindowSnapshot.h"

#include "framework/fwComponentManager.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

namespace {

constexpr uint32_t kDisplayBitsPerPixel = 3;  // display information kind

mwSnapshotImageOps* g_ops = nullptr;

IBase* NewObject(fwClassId id) {
  IBase* object = nullptr;
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(id, &object);
  return object;
}

}  // namespace

void mw_SetSnapshotImageOps(mwSnapshotImageOps* ops) { g_ops = ops; }

mwWindowSnapshot::mwWindowSnapshot() {
  // Objects made by class id come with the one reference they hand over.
  m_image = NewObject(CLSID_IMAGE);
  if (m_image) {
    fw_QueryInterface(m_image, IID_IMAGE_BASE, reinterpret_cast<void**>(&m_imageSurface));
  }
  IBase* canvas = NewObject(CLSID_CANVAS);
  void* itf = nullptr;
  if (canvas) canvas->QueryInterface(CLSID_CANVAS, &itf);
  m_canvas = static_cast<mwCanvas*>(static_cast<ICanvas*>(itf));
  // On success m_canvas takes over the creation reference, so the canvas is released here only
  // when it did not yield the interface.
  if (!m_canvas && canvas) canvas->Release();
}

mwWindowSnapshot::~mwWindowSnapshot() {
  m_scale = 100;
  if (m_canvas) {
    // The canvas is bound to the image's surface, so it ends painting and is released before
    // DropImage lets that surface go.
    m_canvas->EndPaint();
    m_canvas->Release();
    m_canvas = nullptr;
  }
  DropImage();
  m_originX = m_originY = 0;
}

// Only the constructor makes an image, so once it is dropped a later Create on the same snapshot
// cannot succeed.
void mwWindowSnapshot::DropImage() {
  if (m_imageSurface) m_imageSurface->Release();
  m_imageSurface = nullptr;
  if (m_image) m_image->Release();
  m_image = nullptr;
  m_hasPixels = false;
}

fwResult mwWindowSnapshot::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == CLSID_WINDOW_SNAPSHOT) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_FAIL;
}

fwResult mwWindowSnapshot::Create(const fwSize* size, uint8_t trueColor) {
  if (!size || (size->width == 0 && size->height == 0)) return MW_BUFFER_NONE;
  m_trueColor = trueColor;
  m_size = *size;
  m_capacity = *size;
  int32_t depth = 32;
  if (trueColor != 1) {
    uintptr_t bits = 0;
    fw_GetDisplayInfo(kDisplayBitsPerPixel, &bits);
    depth = int32_t(bits);
  }
  fwResult made = MW_BUFFER_NONE;
  // A size with just one side zero passes the first check and stops here, which costs the snapshot
  // its image; 0 x 0 returned earlier and left it alone.
  if (m_image && m_imageSurface && g_ops && size->width > 0 && size->height > 0) {
    made = g_ops->CreatePixels(m_image, size->width, size->height, depth);
  }
  if (fw_Failed(made)) {
    DropImage();
    return MW_BUFFER_NONE;
  }
  m_hasPixels = true;
  if (m_canvas) m_canvas->BeginPaintSurface(m_imageSurface);
  return MW_BUFFER_OK;
}

fwResult mwWindowSnapshot::Resize(const fwSize* size) {
  if (!size || !m_hasPixels) return MW_BUFFER_NONE;
  // Areas are compared, not sides: an 800 x 600 allocation takes 600 x 800 but refuses 1000 x 500.
  // The products are 64-bit so that large sides cannot overflow.
  if (size->width < 0 || size->height < 0 ||
      int64_t(size->width) * size->height > int64_t(m_capacity.width) * m_capacity.height) {
    return MW_BUFFER_NONE;
  }
  if (size->width == m_size.width && size->height == m_size.height) return MW_BUFFER_OK;
  m_size = *size;
  if (!g_ops || fw_Failed(g_ops->SetDrawSize(m_image, size->width, size->height))) return MW_BUFFER_NONE;
  if (m_canvas) {
    m_canvas->EndPaint();
    m_canvas->BeginPaintSurface(m_imageSurface);
  }
  return MW_BUFFER_OK;
}

fwResult mwWindowSnapshot::SetScalePercent(int32_t percent) {
  m_scale = percent;
  return MW_BUFFER_OK;
}

fwResult mwWindowSnapshot::CaptureWindowAll(IBase* window) { return CaptureWindow(window, nullptr); }

fwResult mwWindowSnapshot::CaptureWindow(IBase* windowInterface, const fwRect* rect) {
  mwWindow* window = mw_WindowOf(windowInterface);
  if (!window) return MW_BUFFER_NONE;
  mwManager* manager = mw_PeekManager();
  mwEventManager* shell = manager ? manager->Shell() : nullptr;
  int32_t s = m_scale;
  int32_t cw = 0, ch = 0;
  window->GetContentSize(&cw, &ch);
  int32_t w = 0, h = 0;
  // A scale that is not above 0 captures nothing (it would divide by it).
  if (s > 0) {
    if (rect) {
      w = rect->Width();
      h = rect->Height();
      // A side that does not fit is dropped, not clipped: at scale 50 a 400 wide rectangle needs
      // 200 pixels, and a narrower snapshot gives width 0.
      if (int64_t(m_size.width) < int64_t(s) * w / 100) w = 0;
      if (int64_t(m_size.height) < int64_t(s) * h / 100) h = 0;
    } else {
      // Without a rectangle the extent is whatever fits: 400 pixels at scale 50 hold 800 units of
      // content, cut below to the content's real size.
      w = int32_t(int64_t(m_size.width) * 100 / s);
      h = int32_t(int64_t(m_size.height) * 100 / s);
    }
  }
  m_painted = fwSize(cw < w ? cw : w, ch < h ? ch : h);
  if (m_painted.width < 0) m_painted.width = 0;
  if (m_painted.height < 0) m_painted.height = 0;
  m_originX = rect ? rect->left : 0;
  m_originY = rect ? rect->top : 0;

  // Held for the capture when it is counted: its handlers run meanwhile.
  bool held = window->RefCount() > 0;
  if (held) window->AddRef();
  window->SetCapturingSnapshot(this);
  int32_t scrollX = 0, scrollY = 0;
  // Scroll and rectangle are read before the temporary move, which would otherwise overwrite the
  // values needed to restore the window.
  window->GetScrollPos(&scrollX, &scrollY);
  fwRect saved;
  window->GetRect(1, &saved);
  window->MoveWindow(0, 0, cw, ch, 0);
  window->ScrollTo(0, 0);
  if (manager) manager->SetZoomSetting(s);
  fwRect all(0, 0, cw, ch);
  window->InvalidateRect(&all, 1);
  if (shell) shell->PaintForCapture(window, m_painted.width, m_painted.height);
  if (manager) manager->SetZoomSetting(-1);
  // The field goes first, so that the move back invalidates where the
  // window really lies.
  window->SetCapturingSnapshot(nullptr);
  window->MoveWindow(saved.left, saved.top, saved.Width(), saved.Height(), 1);
  window->ScrollTo(scrollX, scrollY);
  window->InvalidateRect(nullptr, 0);
  if (held) window->Release();
  return MW_BUFFER_OK;
}

fwResult mwWindowSnapshot::GetImage(IBase** out) {
  if (!out) return MW_BUFFER_NONE;
  if (m_image) fw_QueryInterface(m_image, CLSID_IMAGE, reinterpret_cast<void**>(out));
  return MW_BUFFER_OK;
}

// The canvas is lent without a reference of its own, so a caller may not release it or use it
// after the snapshot is gone.
fwResult mwWindowSnapshot::GetCanvas(mwCanvas** out) {
  if (!out) return MW_BUFFER_NONE;
  *out = m_canvas;
  return MW_BUFFER_OK;
}
