// The list dialog (see uiListDialog.h).
#include "ui/toolkit/uiListDialog.h"

#include <cstring>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiRadioListView.h"
#include "ui/toolkit/uiResourceManager.h"

namespace {

// The frame images in the order of the piece sizes: top-left, top edge,
// top-right, left edge, right edge, bottom-left, bottom edge, bottom-right.
constexpr uint32_t kFramePieces[8] = {542, 541, 543, 539, 540, 537, 536, 538};
enum { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight };

}  // namespace

uiListDialog::uiListDialog() = default;

uiListDialog::~uiListDialog() {
  uiListDialog::Destroy();
  if (uiRadioListView* list = m_list) {
    m_list = nullptr;
    delete list;
  }
}

int uiListDialog::Create(uiWindow* parent, const fwRect* rect) {
  if (!rect) return 0;
  m_rect = *rect;
  // The background goes first so that it lies behind the dialog.
  auto* background = new (std::nothrow) uiModalBackground();
  if (background && !background->Create(parent)) {
    delete background;
    background = nullptr;
  }
  auto* resources = dynamic_cast<uiResourceManager*>(uiAppContext::ResourceManager());
  const uint32_t previous = resources ? resources->ImageStyle() : 0;
  if (resources) resources->SetImageStyle(2);
  const int created = uiDialog::Create(parent, rect, 0, "", 0, 1);
  if (resources) resources->SetImageStyle(previous);
  ui_LoadPopupFrameSizes(m_pieces);
  if (!created) {
    delete background;
    return 0;
  }
  if (m_panel) m_panel->AddListener(this);
  CreateList();
  m_background = background;
  if (m_background) m_background->Show(1, 0, 1);
  return 1;
}

fwRect uiListDialog::ListRect() {
  fwRect r;
  GetClientRect(&r);
  const int32_t side = ui_LayoutMetric(46);
  r.left += side;
  r.right -= side;
  r.top += ui_LayoutMetric(47);
  r.bottom -= ui_LayoutMetric(48);
  return r;
}

int uiListDialog::CreateList() {
  if (!m_panel) return 0;
  const fwRect r = ListRect();
  auto* list = new (std::nothrow) uiRadioListView();
  if (!list) return 0;
  if (!list->Create(m_panel, &r)) {
    delete list;
    return 0;
  }
  m_list = list;
  list->SetItemSelectedTextColour(0xffffff);
  list->SetItemTextColour(0x191919);
  list->SetItemBorderColour(0xf0f0f0);
  list->SetRowGap(0);
  list->SetMargin(0);
  list->SetBorderColour(0);
  list->SetListStyle(UILS_WRAP);
  list->SetFont(ui_ScaledFontHeight(28), 0);
  list->SetStyle(((list->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  AddControl(list, 1);
  list->AddListener(this);
  list->RemoveAllItems();
  return 1;
}

void uiListDialog::Destroy() {
  if (m_list) m_list->Destroy();
  if (uiModalBackground* background = m_background) {
    m_background = nullptr;
    background->Destroy();
    // The background may be the window whose event ends the dialog (a tap
    // outside): it is deleted after that event.
    if (!uiDeferredRelease::Add(background)) delete background;
  }
  uiDialog::Destroy();
}

int uiListDialog::AddRow(uiListRow* row) {
  if (!m_list || !row) return 0;
  const int added = m_list->AddItem(row);
  if (!added) return 0;
  if (ui_MainFrame::InputByte() && m_rowCount == 0) m_list->SelectItem(0, 1);
  ++m_rowCount;
  return 1;
}

void uiListDialog::ScrollByRows(int32_t first, int32_t last) {
  if (!m_list) return;
  int32_t sx = 0, sy = 0;
  m_list->GetScrollPosition(&sx, &sy);
  const int32_t height = ui_LayoutRectAt(137, 0, 0).Height();
  m_list->ScrollTo(sx, sy + (last - first + 1) * height);
}

void uiListDialog::OnActivate() {}

fwResult uiListDialog::OnEvent(const uiEvent& event) {
  if ((event.Id() == UIEV_CLICKED && event.Window() && event.Window() == m_list) ||
      ((event.Id() == UIEV_OUTSIDE_TAP || event.Id() == UIEV_APP_ACTIVATE) && event.Window() == this)) {
    return OnDialogEvent(event);
  }
  return uiDialog::OnEvent(event);
}

fwResult uiListDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED: return OnCommand(UI_COMMAND_CHOOSE);
    case UIEV_OUTSIDE_TAP:
      Destroy();
      return UI_HANDLED_SUCCESS;
    case UIEV_APP_ACTIVATE:
      if (m_list) m_list->SelectItem(0, ui_MainFrame::InputByte() ? 1 : 0);
      return uiDialog::OnDialogEvent(event);
    default: return uiDialog::OnDialogEvent(event);
  }
}

fwResult uiListDialog::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CHOOSE) {
    uiListItem* row = m_list ? m_list->GetItem(m_list->CurrentIndex()) : nullptr;
    if (row) {
      fwEvent answer = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(row->Text()), reinterpret_cast<uintptr_t>(this)};
      uiWindow::DispatchEvent(this, &answer);
    }
    Destroy();
  } else if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) {
    Destroy();
  }
  return MW_OK;
}

void uiListDialog::OnLayoutChanged(uint32_t value) {
  if (m_background) m_background->OnLayoutChanged(value);
  if (m_list) {
    const fwRect r = ListRect();
    m_list->SetRect(&r, 1);
    int32_t width = 0, height = 0;
    m_list->GetContentSize(&width, &height);
    m_list->SetContentSize(r.Width(), height);
    m_list->ScrollToCurrent(&r);
    m_list->Layout();
  }
  uiDialog::OnLayoutChanged(value);
}

fwResult uiListDialog::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  uiPainter painter(this);
  fwRect a;
  GetClientRect(&a);
  ui_DrawPopupFrame(painter, a, m_pieces);
  return MW_OK;
}

void ui_LoadPopupFrameSizes(fwSize sizes[8]) {
  IResourceManager* images = uiAppContext::ResourceManager();
  for (int i = 0; i < 8; ++i) sizes[i] = images ? images->GetImageSize(kFramePieces[i]) : fwSize();
}

void ui_DrawPopupFrame(uiPainter& painter, const fwRect& a, const fwSize p[8]) {
  painter.DrawImage(kFramePieces[kTopLeft], a.left, a.top, 0, 0, 255);
  painter.DrawImage(kFramePieces[kTopRight], a.right - p[kTopRight].width, a.top, 0, 0, 255);
  painter.DrawImage(kFramePieces[kBottomLeft], a.left, a.bottom - p[kBottomLeft].height, 0, 0, 255);
  painter.DrawImage(kFramePieces[kBottomRight], a.right - p[kBottomRight].width, a.bottom - p[kBottomRight].height,
                    0, 0, 255);
  const int32_t topStart = a.left + p[kTopLeft].width, topEnd = a.right - p[kTopRight].width;
  painter.DrawImageStretched(kFramePieces[kTop], topStart, a.top, topEnd - topStart, p[kTop].height, 255);
  const int32_t bottomStart = a.left + p[kBottomLeft].width, bottomEnd = a.right - p[kBottomRight].width;
  painter.DrawImageStretched(kFramePieces[kBottom], bottomStart, a.bottom - p[kBottom].height, bottomEnd - bottomStart,
                             p[kBottom].height, 255);
  const int32_t leftStart = a.top + p[kTopLeft].height, leftEnd = a.bottom - p[kBottomLeft].height;
  painter.DrawImageStretched(kFramePieces[kLeft], a.left, leftStart, p[kLeft].width, leftEnd - leftStart, 255);
  const int32_t rightStart = a.top + p[kTopRight].height, rightEnd = a.bottom - p[kBottomRight].height;
  painter.DrawImageStretched(kFramePieces[kRight], a.right - p[kRight].width, rightStart, p[kRight].width,
                             rightEnd - rightStart, 255);
}

// ------------------------------------------------------------ uiValueListDialog

uiValueListDialog::uiValueListDialog() = default;

uiValueListDialog::~uiValueListDialog() = default;

void uiValueListDialog::Destroy() { uiListDialog::Destroy(); }

void uiValueListDialog::AddItems(fwTypedList<fwString>* texts) {
  if (!texts || !m_list) return;
  const int32_t count = int32_t(texts->GetCount());
  int32_t i = 0;
  for (fwString* text : *texts) {
    const char* value = text ? text->GetString() : "";
    const int current = m_currentValue && std::strcmp(value, m_currentValue) == 0 ? 1 : 0;
    auto* row = new (std::nothrow) uiListDialogRow(1, value, current, i == count - 1);
    if (row && !m_list->AddItem(row)) delete row;
    if (ui_MainFrame::InputByte() && m_rowCount == 0) m_list->SelectItem(0, 1);
    ++m_rowCount;
    ++i;
  }
}
