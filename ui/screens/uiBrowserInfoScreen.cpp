// The browser information screen (see uiBrowserInfoScreen.h).
#include "ui/screens/uiBrowserInfoScreen.h"

#include <new>

#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

// Paints a fixed page of one picture and three lines of text inside a scrolling panel and closes
// on a single command. Layout reads the four rectangles and sizes the panel's content, and OnPaint
// shifts the same rectangles by the scroll position and draws them directly, without child
// controls. Create and OnLayoutChanged must therefore both run Layout before the page is painted.
uiBrowserInfoScreen::uiBrowserInfoScreen() = default;

uiBrowserInfoScreen::~uiBrowserInfoScreen() { uiBrowserInfoScreen::Destroy(); }

const uiScreenMaker uiBrowserInfoScreen::kMaker = {ui_MakeScreen<uiBrowserInfoScreen>, nullptr};

int uiBrowserInfoScreen::Create(uiWindow* parent, const fwRect* rect) {
  if (!parent) return 0;
  const int32_t header = ui_LayoutRect(kLayoutHeader).Height() + 1;
  if (!uiDialog::Create(parent, rect, header, uiAppContext::Text(kTextTitle, "Browser Info"), 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  if (m_panel) m_panel->AddListener(this);
  Layout();
  return 1;
}

void uiBrowserInfoScreen::Layout() {
  // Four layout ids in a row from kLayoutPicture: 389 picture, 390 name, 391 and 392 the notice
  // lines. They are read even without a panel.
  for (uint32_t i = 0; i < 4; ++i) m_rects[i] = ui_LayoutRect(kLayoutPicture + i);
  if (!m_panel) return;
  fwRect client;
  m_panel->GetClientRect(&client);
  const int32_t bottom = m_rects[3].bottom;
  // The content ends at the last notice line but is never lower than the visible area: with 300
  // visible, a bottom of 420 gives 420 and one of 250 gives 300.
  m_panel->SetContentSize(client.Width(), bottom > client.Height() ? bottom : client.Height());
}

void uiBrowserInfoScreen::Destroy() {
  // The state is tested before the base class closes the window, so the destructor's second call
  // does not return to the browser again.
  if (m_native && m_state != UISTATE_DESTROYED) ui_CloseScreenToBrowser();
  uiDialog::Destroy();
}

void uiBrowserInfoScreen::OnActivate() { ui_ShowCloseOnlyBar(this); }

fwResult uiBrowserInfoScreen::OnMenuCommand(int32_t command) {
  if (command != kMenuClose) return UI_NOT_HANDLED;
  Destroy();
  return UI_HANDLED_SUCCESS;
}

void uiBrowserInfoScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // The window gets its new rectangle before Layout measures the panel.
  ui_SetWindowRect(this, &rect);
  OnActivate();
  Layout();
  uiDialog::OnLayoutChanged(value);
}

fwResult uiBrowserInfoScreen::OnPaint(const fwRect* update) {
  uiDialog::OnPaint(update);
  if (!m_panel) return UI_HANDLED_SUCCESS;
  // The rectangles are in the panel's content space.
  int32_t scrollX = 0, scrollY = 0;
  m_panel->GetScrollPosition(&scrollX, &scrollY);
  auto at = [&](const fwRect& r) {
    fwRect moved = r;
    // With the client area at top 41 and a scroll of 100, a rectangle at 150 is drawn at 150 + 41
    // - 100 = 91.
    moved.OffsetRect(m_clientRect.left - scrollX, m_clientRect.top - scrollY);
    return moved;
  };
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect client = m_clientRect;
  // Scrolled parts would otherwise be drawn over the header; the clip is taken off again after the
  // last line.
  if (canvas) canvas->SetClipRect(&client);
  painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  const fwRect picture = at(m_rects[0]);
  painter.DrawImageStretched(kImagePicture, picture.left, picture.top, picture.Width(), picture.Height(), 255);
  const struct {
    int32_t font, style;
    uint32_t text;
    const char* fallback;
    uint32_t colour;
  } lines[3] = {{kNameFont, kNameFontStyle, kTextName, "Corvane\xe2\x84\xa2 Browser 7.0", kNameColour},
                {kNotice1Font, 0, kTextNotice1, "", kNoticeColour},
                {kNotice2Font, 0, kTextNotice2, "", kNoticeColour}};
  for (int i = 0; i < 3; ++i) {
    SetFont(ui_ScaledFontHeight(lines[i].font), lines[i].style);
    painter.SetFont(Font());
    // Rectangle 0 is the picture, so line i uses rectangle 1 + i.
    const fwRect r = at(m_rects[1 + i]);
    painter.DrawTextAligned(&r, uiAppContext::Text(lines[i].text, lines[i].fallback), lines[i].colour, 1);
  }
  if (canvas) canvas->ResetClipRect();
  return UI_HANDLED_SUCCESS;
}
