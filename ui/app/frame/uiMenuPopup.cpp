// The main menu and the save-login bar (see uiMenuPopup.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiMenuPopup.h"

#include "ui/app/frame/uiMainFrame.h"

#include <cstring>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceManager.h"

namespace {

constexpr uint32_t kOpaque = 255;
constexpr fwResult kConsumed = UI_HANDLED_SUCCESS;
constexpr fwResult kDone = UI_DONE;
constexpr fwResult kNotHandled = UI_NOT_HANDLED;
// The save-login bar answers with these results (the failure bit set: the
// event goes on to the toolkit's default handling).
constexpr fwResult kBarHandled = UI_HANDLED;
constexpr uint32_t kAnswerOk = 18;
constexpr uint32_t kAnswerClose = 19;
constexpr uint32_t kMenuShortcuts = 10;

// A height in the layout's scale: 0 before an orientation was chosen.
int32_t Scaled(int32_t height) {
  // With no layout manager the height comes back unscaled. Otherwise the product is cut to a whole
  // number, not rounded: 28 at a scale of 1.3 is 36.4 and gives 36.
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout) return height;
  if (layout->orientation() == uiLayoutManager::kNoOrientation) return 0;
  if (layout->scaleY() != 1.0f) return int32_t(float(height) * layout->scaleY());
  return height;
}

// The resource manager's image style for the time the menu is built.
class ImageStyleScope {
 public:
  // The old style is read before the new one is set, so the destructor can put it back on
  // whichever path the caller returns. If the cast finds no uiResourceManager, both ends do
  // nothing.
  explicit ImageStyleScope(uint32_t style) {
    m_resources = dynamic_cast<uiResourceManager*>(uiAppContext::ResourceManager());
    if (m_resources) {
      m_old = m_resources->ImageStyle();
      m_resources->SetImageStyle(style);
    }
  }
  ~ImageStyleScope() {
    if (m_resources) m_resources->SetImageStyle(m_old);
  }
  // A copy would restore the old style a second time, possibly over a style set in between.
  ImageStyleScope(const ImageStyleScope&) = delete;
  ImageStyleScope& operator=(const ImageStyleScope&) = delete;

 private:
  uiResourceManager* m_resources = nullptr;
  uint32_t m_old = 0;
};

// One line of the menu table. The command becomes the row's word, which is what a digit key posts.
// A row with selectable false still gets its place and its number.
struct RowDef {
  uint32_t command;
  uint32_t images[3];
  uint32_t text;
  int separator;
  bool selectable;
};

}  // namespace

// ------------------------------------------------------------ the menu

uiMenuPopup::uiMenuPopup() {
  // Rows are laid out once the list is full, not one by one.
  m_popupStyle &= ~UIPS_ITEMS_HOOK;
}

uiMenuPopup::~uiMenuPopup() = default;

// The command travels in the third field of the event and the fourth stays 0. Without a main
// frame, or before it has a native window, the command is dropped.
void uiMenuPopup::PostCommand(uint32_t command) {
  uiWindow* frame = uiAppContext::MainFrame();
  if (!frame || !frame->Native()) return;
  fwEvent event = {EV_COMMAND, 0, command, 0};
  frame->Native()->PostEvent(&event);
}

// The result is 1 even when the window could not be created, so callers learn nothing of a failure
// from it. The list's rectangle has to be loaded before CreateList, which reads it, and the style
// scope lasts to the end of the method so that it covers the rows as well.
int uiMenuPopup::Create(uiWindow* parent, const fwRect* rect, uintptr_t unused, uint32_t flags) {
  // 1. Frame image sizes and the list's rectangle.
  for (uint32_t i = 0; i < 8; ++i) m_frameImageSizes[i] = uiAppContext::ImageSize(51 + i);
  m_listRect = ui_LayoutRect(kLayoutList);
  // 2. The images of style 1 while the window and the list are built.
  ImageStyleScope style(1);
  // 3. The frame.
  if (!uiPopupWindow::Create(parent, rect, unused, flags)) return 1;
  // 4. The list; the menu hears its panel too.
  CreateList();
  // OnEvent takes the digit, delete and soft keys only from the panel, so without this
  // registration they would not reach it.
  if (m_panel) m_panel->AddListener(this);
  // 5. See-through, and the rows.
  SetStyle(Style() | UIWS_TRANSPARENT);
  BuildRows();
  return 1;
}

// A second call keeps the list it finds and answers 1. Without a panel and without a list the
// answer is 0.
int uiMenuPopup::CreateList() {
  if (!m_panel || m_list) return m_list ? 1 : 0;
  auto* list = new (std::nothrow) uiListView();
  if (!list) return 0;
  if (!list->Create(m_panel, &m_listRect)) {
    delete list;
    return 0;
  }
  // The member is set only once the list's window exists, so a failed creation leaves it null,
  // which the other methods test for.
  m_list = list;
  list->SetStyle(list->Style() | UIWS_TRANSPARENT | UIWS_SCROLLBAR_AUTOHIDE);
  // Every option but the border; wrap-around navigation.
  list->SetListStyle(0xfffffffeu);
  list->SetItemBorderColour(0);
  list->SetItemTextColour(kRowTextColour);
  m_panel->AddControl(list, 1);
  // The list's clicks come to OnEvent through this registration and are passed on there to uiMenu.
  list->AddListener(this);
  return 1;
}

// Takes the item over: it is deleted here when there is no list or the list refuses it, so a
// caller must not touch it after the call.
void uiMenuPopup::AddItem(uiListItem* item) {
  if (!item) return;
  if (!m_list) {
    delete item;
    return;
  }
  if (auto* row = dynamic_cast<uiMenuRow*>(item)) {
    const int32_t count = m_list->GetItemCount();
    // The count is taken before the row is added: the first row gets 0 + 1 = 1, the ninth gets 9
    // and the tenth gets 10 % 10 = 0. From the eleventh on no badge is set. OnEvent turns digits
    // back into positions by the same scheme, so the two must change together.
    if (count < int32_t(kMenuShortcuts)) row->SetBadge((count + 1) % 10);
  }
  if (!m_list->AddItem(item)) {
    delete item;
    return;
  }
  // The constructor clears this flag, so whoever adds rows has to call Layout on the list
  // afterwards, as BuildRows does.
  if (m_popupStyle & UIPS_ITEMS_HOOK) m_list->Layout();
}

void uiMenuPopup::AddRow(uiMenuRow* row) { AddItem(row); }

// Appends to whatever the list already holds, so a rebuild must empty it first. What is
// selectable, and which images and texts the toggles show, is settled here once and stays so until
// the next rebuild.
void uiMenuPopup::BuildRows() {
  if (!m_list) return;
  uiWindow* active = ui_MainFrame::ActiveView();
  const bool hasView = active != nullptr;
  auto* view = dynamic_cast<uiBrowser*>(active);
  // Without a live browser view the controller is null: the history then counts as 0, which turns
  // Recent Pages off, and the column view row shows its images from 557 on.
  uiWebView* controller = uiBrowser::IsLive(view) ? view->Controller() : nullptr;
  const char* url = hasView ? ui_MainFrame::ActiveViewUrl() : nullptr;
  const bool scrapPage = url && std::strstr(url, UI_SCRAP_PAGE_MARK);
  // Both directions count: a page with nothing behind it and one page ahead gives 1, enough to
  // make Recent Pages selectable.
  const int32_t history = controller ? controller->GetBackCount() + controller->GetForwardCount() : 0;
  // The scraps are the frame's saved scrap pictures.
  uiMainFrame* frame = uiMainFrame::Current();
  const int32_t scraps = hasView && frame ? int32_t(frame->ScrapNameCount()) : 0;
  const bool fullScreen = ui_PortGetScreenViewState() == 1;
  const bool columnView = controller && controller->GetViewportMode() == 3;
  const bool optimized = ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0;
  const bool portrait = ui_GetScreenOrientation() == UI_ORIENTATION_PORTRAIT;

  const RowDef rows[] = {
      {SCREEN_HISTORY, {76, 77, 523}, 71, 0, true},
      {SCREEN_FIND_IN_PAGE, {62, 63, 524}, 39, 1, hasView && !scrapPage},
      {SCREEN_RSS, {545, 546, 547}, 65, 1, true},
      {SCREEN_RECENT_PAGES, {80, 81, 525}, 647, 1, hasView && history >= 1},
      {CMD_TOGGLE_FULL_SCREEN,
       {fullScreen ? 548u : 551u, fullScreen ? 549u : 552u, fullScreen ? 550u : 553u},
       fullScreen ? 66u : 67u,
       1,
       true},
      {SCREEN_SETTINGS, {66, 67, 528}, 57, 1, true},
      {CMD_SAVE_SCRAP, {127, 128, 526}, 86, 1, hasView && !scrapPage},
      {SCREEN_SCRAPBOOK, {520, 521, 522}, 648, 1, hasView && scraps >= 1},
      {CMD_SEND_URL, {560, 561, 562}, 55, 1, true},
      {CMD_TOGGLE_COLUMN_VIEW,
       {columnView ? 554u : 557u, columnView ? 555u : 558u, columnView ? 556u : 559u},
       columnView ? 68u : 69u,
       1,
       true},
      {SCREEN_PAGE_INFO, {70, 72, 531}, 56, 1, true},
      {SCREEN_BROWSER_INFO, {73, 75, 530}, 625, 1, true},
      {CMD_TOGGLE_OPTIMIZATION_MODE, {66, 67, 528}, optimized ? 98u : 99u, 1, true},
      {CMD_EXIT, {68, 69, 533}, 83, 1, true},
  };
  // Off portrait, History and Search in Page are on the command bar: RSS
  // comes first, without a separator.
  const size_t first = portrait ? 0 : 2;
  // The table's order is also the order of the shortcut digits. In portrait 1 is History and 0 the
  // column view toggle; otherwise two entries are skipped, so 1 is RSS and 0 is Browser Info, and
  // twelve rows remain of fourteen.
  for (size_t i = first; i < sizeof rows / sizeof rows[0]; ++i) {
    const RowDef& def = rows[i];
    const int separator = i == first ? 0 : def.separator;
    auto* row = new (std::nothrow)
        uiMenuRow(int32_t(def.command), def.images[0], def.images[1], def.images[2], def.text, separator);
    // A row that cannot be allocated is left out, and the rows after it move up, digits included,
    // because AddItem numbers by the list's count.
    if (!row) continue;
    if (!def.selectable) row->SetFlags(row->Flags() & ~UILI_SELECTABLE);
    AddRow(row);
  }
  m_list->Layout();
  // The digit keys in OnEvent depend on the same InputByte test.
  if (ui_MainFrame::InputByte()) m_list->SelectItem(0, 1);
}

// Events are told apart by the window they come from: the menu itself, its panel for keys, and the
// list for clicks. Only a click on the list goes on to the base class.
fwResult uiMenuPopup::OnEvent(const uiEvent& event) {
  if (!event.Window()) return kNotHandled;
  if (event.Window() == this) {
    switch (event.Id()) {
      case UIEV_BACKGROUND_RELEASE:
        PostCommand(0);
        ui_MainFrame::SetViewMode(1);
        return kConsumed;
      case UIEV_MENU_COMMAND:
        PostCommand(event.Code());
        return kConsumed;
      case UIEV_APP_ACTIVATE:
        if (m_list) {
          // Without input by this test the list drops its focus; with it, a visible row is
          // selected. Either way the whole list is drawn anew.
          if (!ui_MainFrame::InputByte()) {
            m_list->SetFocus(0, 0);
          } else {
            m_list->SelectVisibleItem();
          }
          m_list->InvalidateRect(nullptr);
          m_list->Redraw();
        }
        return kDone;
      default: return kNotHandled;
    }
  }
  if (event.Id() == EV_KEY_DOWN && event.Window() == m_panel) {
    const uint32_t key = event.Code();
    if (key == KC_DELETE || key == KC_SOFT_RIGHT) {
      ui_MainFrame::HideMenuList();
      return kConsumed;
    }
    if (key >= '0' && key <= '9' && ui_MainFrame::InputByte()) {
      // The reverse of the badges: '1' gives 0, '9' gives 8 and '0' gives 9.
      const int32_t index = key == '0' ? 9 : int32_t(key - '1');
      uiListItem* item = m_list ? m_list->GetItem(index) : nullptr;
      if (item) {
        // The row is selected before the scrolling, since ScrollToCurrent works from the current
        // row.
        m_list->SelectItem(index, 1);
        fwRect view;
        m_list->GetClientRect(&view);
        m_list->ScrollToCurrent(&view);
        // A row that is not selectable is still highlighted and scrolled to, but posts nothing.
        // The digit counts as consumed even when no row stands at its position.
        if (item->IsSelectable()) PostCommand(item->RowWord());
      }
      return kConsumed;
    }
    // Other keys of the panel end here, and so do digits while InputByte is zero.
    return kDone;
  }
  if (event.Id() == UIEV_CLICKED && event.Window() == m_list) return uiMenu::OnEvent(event);
  return kNotHandled;
}

// The rows are built again rather than moved, because the orientation decides which of them are
// shown. Window and panel take their new sizes first, then the list, and the rows come last so
// that they are laid out in the new rectangle.
void uiMenuPopup::OnLayoutChanged(uint32_t) {
  const fwRect menu = ui_LayoutRect(kLayoutMenu);
  SetRect(&menu, 1);
  SetContentSize(menu.Width(), menu.Height());
  if (m_panel) {
    fwRect client;
    m_panel->GetClientRect(&client);
    m_panel->SetContentSize(client.Width(), client.Height());
  }
  m_listRect = ui_LayoutRect(kLayoutList);
  // BuildRows only appends: with the old rows left in, each would appear twice and the numbering
  // would go on from the old count.
  RemoveAllItems();
  if (m_list) {
    m_list->SetRect(&m_listRect, 1);
    m_list->SetContentSize(m_listRect.Width(), m_listRect.Height());
  }
  BuildRows();
  if (m_list) {
    fwRect view;
    m_list->GetClientRect(&view);
    m_list->ScrollToCurrent(&view);
  }
}

// Draws a frame of eight images around a filled middle: 51 to 53 along the top, 54 and 55 at the
// sides, 56 to 58 along the bottom. The left corners set the height of their whole band. The
// update rectangle is ignored and the full client area painted.
fwResult uiMenuPopup::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const fwSize topLeft = uiAppContext::ImageSize(51);
  const fwSize topRight = uiAppContext::ImageSize(53);
  const fwSize left = uiAppContext::ImageSize(54);
  const fwSize right = uiAppContext::ImageSize(55);
  const fwSize bottomLeft = uiAppContext::ImageSize(56);
  const fwSize bottomRight = uiAppContext::ImageSize(58);
  const int32_t topH = topLeft.height;
  const int32_t bottomH = bottomLeft.height;
  uiThreePartImage top = {fwRect(client.left, client.top, client.right, client.top + topH),
                          topLeft.width, topH, 51, 0, topH, 52, topRight.width, topH, 53, 1};
  ui_DrawThreePartImage(&painter, top);
  const int32_t middleTop = client.top + topH;
  const int32_t middleBottom = client.bottom - bottomH;
  // In a client 300 high with bands of 10 and 12 the middle runs from 10 to 288. In one only 20
  // high it would run from 10 to 8, so sides and fill are left out.
  if (middleBottom > middleTop) {
    fwRect inner(client.left + left.width, middleTop, client.right - right.width, middleBottom);
    painter.FillRect(&inner, kInnerFill);
    painter.DrawImageStretched(54, client.left, middleTop, left.width, middleBottom - middleTop, kOpaque);
    painter.DrawImageStretched(55, client.right - right.width, middleTop, right.width, middleBottom - middleTop,
                               kOpaque);
  }
  uiThreePartImage bottom = {fwRect(client.left, middleBottom, client.right, client.bottom),
                             bottomLeft.width, bottomH, 56, 0, bottomH, 57, bottomRight.width, bottomH, 58, 1};
  ui_DrawThreePartImage(&painter, bottom);
  return kConsumed;
}

// ------------------------------------------------------------ the bar

uiSaveLoginPopup::~uiSaveLoginPopup() {
  // The windows are taken down before the button objects are freed, since Destroy still calls into
  // both buttons.
  uiSaveLoginPopup::Destroy();
  delete m_okButton;
  delete m_closeButton;
  m_okButton = m_closeButton = nullptr;
}

// Goes from the inside out: the buttons, the panel that holds them, then the bar's own window. The
// button pointers stay set for the destructor to delete, and the destructor runs this method again
// even if a caller already has.
void uiSaveLoginPopup::Destroy() {
  if (m_okButton) m_okButton->Destroy();
  if (m_closeButton) m_closeButton->Destroy();
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
}

// Has to run before CreateButtons, which places the buttons by the rectangles loaded here, and
// before a paint, which uses the cap sizes.
void uiSaveLoginPopup::LoadLayout() {
  for (uint32_t i = 0; i < 3; ++i) m_capSizes[i] = uiAppContext::ImageSize(511 + i);
  m_textRect = ui_LayoutRect(kLayoutText);
  m_okRect = ui_LayoutRect(kLayoutOk);
  m_closeRect = ui_LayoutRect(kLayoutClose);
}

// Each button is checked by itself, so a repeated call makes only the one that is missing. A
// member is set only after its button was fully created; a failed one is deleted at once.
void uiSaveLoginPopup::CreateButtons() {
  if (!m_panel) return;
  const int32_t fontHeight = Scaled(kFontHeight);
  if (!m_okButton) {
    auto* ok = new (std::nothrow) uiButton();
    if (ok && ok->CreateWithText(m_panel, &m_okRect, uiAppContext::Text(1, "OK"))) {
      ok->style = UIBS_THREE_PART;
      const uint32_t normal[3] = {248, 249, 250};
      const uint32_t pressed[3] = {251, 252, 253};
      for (int i = 0; i < 3; ++i) {
        ok->normalPieces[i] = normal[i];
        ok->focusedPieces[i] = pressed[i];
      }
      ok->normalTextColour = 0x50320f;
      ok->focusedTextColour = 0xffffff;
      ok->flatTextColour = 0x50320f;
      ok->SetFont(fontHeight, 0);
      AddControl(ok, 1);
      // Clicks arrive in the bar's OnEvent through this registration.
      ok->AddListener(this);
      m_okButton = ok;
    } else {
      delete ok;
    }
  }
  if (!m_closeButton) {
    auto* close = new (std::nothrow) uiButton();
    if (close && close->Create(m_panel, &m_closeRect, 0, 196, 195)) {
      AddControl(close, 1);
      close->AddListener(this);
      m_closeButton = close;
    } else {
      delete close;
    }
  }
}

// Clicks are matched by the event's source, not its window. Both answers share one event and
// differ only in its last value, 18 for OK and 19 for close.
fwResult uiSaveLoginPopup::OnEvent(const uiEvent& event) {
  uiWindow* clicked = event.Source();
  if (event.Id() != UIEV_CLICKED || !clicked) return kNotHandled;
  uiWindow* frame = uiAppContext::MainFrame();
  fwEvent closed = {EV_MENU_POPUP_CLOSED, 0, EV_MENU_POPUP_ANSWER, 0};
  if (m_okButton && clicked == m_okButton) {
    closed.param2 = kAnswerOk;
    if (frame && frame->Native()) frame->Native()->PostEvent(&closed);
    return kBarHandled;
  }
  if (m_closeButton && clicked == m_closeButton) {
    closed.param2 = kAnswerClose;
    // OK is posted to the frame's native window, while close is dispatched to the frame directly
    // and does not need that window. No member of the bar is read after this call.
    if (frame) uiWindow::DispatchEvent(frame, &closed);
    return kBarHandled;
  }
  return kNotHandled;
}

fwResult uiSaveLoginPopup::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  const int32_t height = client.Height();
  painter.DrawImageStretched(511, client.left, client.top, m_capSizes[0].width, height, kOpaque);
  painter.DrawImageStretched(513, client.right - m_capSizes[2].width, client.top, m_capSizes[2].width, height,
                             kOpaque);
  // The middle piece fills what the two caps leave: 480 wide with caps of 10 and 12 gives 458.
  painter.DrawImageStretched(512, client.left + m_capSizes[0].width, client.top,
                             client.Width() - m_capSizes[0].width - m_capSizes[2].width, height, kOpaque);
  const char* question = uiAppContext::Text(kQuestionTextId, "");
  // The question in 28 (scaled), or in 24 when it is wider than its room.
  auto useFont = [&](int32_t height) {
    // The height compared and remembered is the unscaled one; scaling happens only when the font
    // is set.
    if (m_fontHeight != height || !Font()) {
      SetFont(Scaled(height), 0);
      m_fontHeight = height;
    }
    // The painter is new for each paint, so it needs the font even when the window's own font did
    // not change.
    painter.SetFont(Font());
  };
  useFont(kFontHeight);
  fwSize size;
  painter.MeasureText(question, &size);
  m_drawnTextHeight = kFontHeight;
  // With room for 300, a question 320 wide at 28 is drawn at 24. The narrower text is not measured
  // again. Measuring starts from 28 at each paint, so such a question goes through both fonts
  // every time.
  if (size.width > m_textRect.Width()) {
    useFont(kNarrowFontHeight);
    m_drawnTextHeight = kNarrowFontHeight;
  }
  const fwPoint at(m_textRect.left, m_textRect.top);
  painter.DrawTextAt(&at, question, kTextColour);
  return kDone;
}

void uiSaveLoginPopup::OnLayoutChanged(uint32_t value) {
  const fwRect bar = ui_LayoutRect(kLayoutBar);
  SetRect(&bar, 1);
  SetContentSize(bar.Width(), bar.Height());
  if (m_panel) m_panel->SetContentSize(bar.Width(), bar.Height());
  // Must come before the buttons are moved, as it refreshes the rectangles they are given.
  LoadLayout();
  if (m_okButton) m_okButton->SetRect(&m_okRect, 0);
  if (m_closeButton) m_closeButton->SetRect(&m_closeRect, 0);
  // The children hear of the change last, when the bar, its panel and its buttons already have
  // their new sizes.
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}
