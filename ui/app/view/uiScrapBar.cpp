// The scrap bar: creation with its header, the command bar it fills (Save,
// an inert middle item, Cancel), its commands, the fitted and framed
// picture, and the layout it follows.
#include "ui/app/view/uiScrapBar.h"

#include <cstdio>

#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Back to the page: the active view is activated and the frame returns to
// browser-view mode. The view (or null) is answered.
uiBrowser* ReturnToView() {
  uiBrowser* view = ui_ActiveBrowser();
  if (view) view->Activate();
  if (uiViewHost* frame = uiViewHost::Current()) frame->SetViewMode(1);
  return view;
}

void FillItem(uiCommandItem* item, int32_t command, uint32_t textId, const char* fallback) {
  *item = uiCommandItem();
  item->commandId = command;
  const char* label = textId ? uiAppContext::Text(textId, fallback) : "";
  std::snprintf(item->label, sizeof item->label, "%s", label ? label : "");
}

}  // namespace

uiScrapBar::~uiScrapBar() = default;

void uiScrapBar::Destroy() { uiDialog::Destroy(); }

int uiScrapBar::Create(uiWindow* parent, const fwRect* rect, IBase* image, int32_t width, int32_t height) {
  m_image = image;
  m_width = width;
  m_height = height;
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  const char* title = uiAppContext::Text(kTextTitle, "Scrap");
  if (!uiDialog::Create(parent, rect, titleHeight, title, 0, 1)) uiDialog::Create(parent, rect, titleHeight, title, 0, 0);
  uiWindow::SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  if (m_panel) m_panel->AddListener(this);
  return 1;
}

void uiScrapBar::OnActivate() {
  uiViewHost* frame = uiViewHost::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  uiCommandItem item;
  FillItem(&item, kCommandSave, kTextSave, "Save");
  bar->InsertItem(0, &item);
  FillItem(&item, 0, 0, "");
  bar->InsertItem(1, &item);
  FillItem(&item, UI_COMMAND_CLOSE, kTextCancel, "Cancel");
  bar->InsertItem(2, &item);
  bar->owner = this;
  bar->filter = nullptr;
  bar->Redraw();
  bar->bubbleEnabled = 0;
  bar->mode = 1;
}

fwResult uiScrapBar::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    uiBrowser* view = ReturnToView();
    // The frame names the file and keeps the name in its scrap list; an
    // empty name (no file service, every number taken) saves nothing.
    uiViewHost* frame = uiViewHost::Current();
    const char* name = frame ? frame->MakeScrapImageName() : nullptr;
    if (name && *name && view && view->Controller()) {
      if (view->Controller()->SaveCapturedScrap(m_image, name) == 1)
        std::snprintf(m_savedName, sizeof m_savedName, "%s", name);
    }
    Destroy();
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    // The controller lets its capture go; the selector's own reference of
    // the image goes with the selector.
    uiBrowser* view = ReturnToView();
    if (view && view->Controller()) view->Controller()->ReleaseCapture();
    Destroy();
  }
  return MW_OK;
}

fwResult uiScrapBar::OnEvent(const uiEvent& event) {
  if (event.Id() == EV_COMMAND && event.Window() == this) return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

void uiScrapBar::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutBar);
  SetRect(&rect, 1);
  SetContentSize(rect.Width(), rect.Height());
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (m_panel) m_panel->SetContentSize(rect.Width(), rect.Height() - titleHeight - 1);
  OnActivate();
  uiDialog::OnLayoutChanged(value);
}

fwRect uiScrapBar::FitImage(const fwRect& client, int32_t header, int32_t headerBottom, int32_t* width,
                            int32_t* height) {
  const int32_t freeHeight = client.Height() - header;
  const int32_t freeWidth = client.Width();
  if (*height > freeHeight && *height != 0) {
    *width = int32_t(int64_t(*width) * freeHeight / *height);
    *height = freeHeight;
  }
  if (*width > freeWidth && *width != 0) {
    *height = int32_t(int64_t(*height) * freeWidth / *width);
    *width = freeWidth;
  }
  const int32_t x = (freeWidth - *width) / 2;
  const int32_t y = headerBottom + (freeHeight - *height - header) / 2;
  return fwRect(x, y, x + *width, y + *height);
}

fwResult uiScrapBar::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  fwRect client;
  GetClientRect(&client);
  const fwRect header = ui_LayoutRect(kLayoutHeader);
  m_imageRect = FitImage(client, header.Height(), header.bottom, &m_width, &m_height);
  if (m_image) {
    uiPainter painter(this);
    const fwPoint at(m_imageRect.left, m_imageRect.top);
    const fwSize size(m_width, m_height);
    painter.StretchBitmap(m_image, &at, &size);
    painter.DrawRect(&m_imageRect, kFrameColour, kFrameWidth);
  }
  return MW_OK;
}
