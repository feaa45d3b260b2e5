// The magnifier's window and painting: the page area drawn at twice its
// size through the main view's viewport into the content row, the frame
// drawn over it.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiPageMagnifier.h"

#include <new>

#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

}  // namespace

// CreateForView builds the window, scales the three frame images to it and hands it over hidden,
// for the caller to own. ShowAt then stores the page area, places the window and asks for a
// redraw. OnPaint renders that stored area through the active view's viewport and lays the frame
// over the result. HideMagnifier only hides the window, so the same object can be shown again.
uiPageMagnifier::~uiPageMagnifier() { Destroy(); }

int uiPageMagnifier::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiWindow::Create(parent, rect, kStyle)) return 0;
  SetProperty(1, kTopmost);
  return 1;
}

void uiPageMagnifier::SetFrame(const uint32_t images[3], const fwSize sizes[3]) {
  for (int i = 0; i < 3; ++i) {
    m_frameImages[i] = images[i];
    m_frameSizes[i] = sizes[i];
  }
  m_framePartCount = 3;
}

uiPageMagnifier* uiPageMagnifier::CreateForView() {
  const fwRect loupe = ui_LayoutRect(kLayoutLoupe);
  // Both sizes are divisors in the scaling below, so an empty loupe rectangle ends here, before
  // anything is allocated.
  if (loupe.Width() == 0 || loupe.Height() == 0) return nullptr;
  const fwRect window = ui_LayoutRect(kLayoutWindow);
  auto* magnifier = new (std::nothrow) uiPageMagnifier();
  if (!magnifier) return nullptr;
  if (!magnifier->Create(nullptr, &window)) {
    delete magnifier;
    return nullptr;
  }
  magnifier->Show(0, 0, 1);
  const uint32_t images[3] = {kImageFrameLeft, kImageFrameMiddle, kImageFrameRight};
  fwSize sizes[3];
  for (int i = 0; i < 3; ++i) {
    const fwSize own = uiAppContext::ImageSize(images[i]);
    // Frame parts grow by window size over loupe size. Multiplying first keeps the fraction: an
    // image 30 wide, with a window of 300 and a loupe of 200, gives 9000 / 200 = 45, whereas 300 /
    // 200 taken first would truncate to 1.
    sizes[i] = fwSize(own.width * window.Width() / loupe.Width(), own.height * window.Height() / loupe.Height());
  }
  magnifier->SetFrame(images, sizes);
  return magnifier;
}

void uiPageMagnifier::ShowAt(const fwRect& window, const fwRect& source) {
  // Stored before the window is shown, because OnPaint takes the area from this member and could
  // otherwise draw the previous one.
  m_sourceRect = source;
  SetRect(&window, 0);
  Show(1, 0, 1);
  Redraw();
}

fwResult uiPageMagnifier::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  // The content row in window positions (the row is relative to the
  // window, so moving it to the screen and back leaves it as it is).
  fwRect content = ui_LayoutRect(kLayoutContent);
  if (canvas) canvas->SetClipRect(&content);
  auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView());
  uiWebView* controller = view ? view->Controller() : nullptr;
  uiViewport* viewport = controller ? controller->Viewport() : nullptr;
  // Without an active browser view, its controller or its viewport the page is left out, but the
  // frame is still drawn.
  if (canvas && viewport) {
    viewport->RenderZoomed(canvas, content.left, content.top, content.Width(), content.Height(), m_sourceRect.left,
                           m_sourceRect.top, m_sourceRect.Width(), m_sourceRect.Height());
  }
  // The frame spans the whole client area, so the clip to the content row has to go first.
  if (canvas) canvas->ResetClipRect();
  if (m_framePartCount == 3) {
    uiThreePartImage frame = {};
    frame.rect = client;
    frame.leftImage = m_frameImages[0];
    frame.leftWidth = m_frameSizes[0].width;
    frame.leftHeight = m_frameSizes[0].height;
    frame.middleImage = m_frameImages[1];
    frame.middleWidth = m_frameSizes[1].width;
    frame.middleHeight = m_frameSizes[1].height;
    frame.rightImage = m_frameImages[2];
    frame.rightWidth = m_frameSizes[2].width;
    frame.rightHeight = m_frameSizes[2].height;
    frame.fullHeight = 1;
    ui_DrawThreePartImage(&painter, frame);
  }
  if (canvas) canvas->Present();
  return UI_DONE;
}

void uiBrowser::HideMagnifier() {
  m_magnifierShown = 0;
  if (m_pageMagnifier && m_pageMagnifier->IsVisible()) m_pageMagnifier->Show(0, 0, 1);
}
