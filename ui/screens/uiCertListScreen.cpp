// The certificate list screens (see uiCertListScreen.h).
#include "ui/screens/uiCertListScreen.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiWebView.h"
#include "ui/screens/uiCertDetailScreen.h"
#include "ui/screens/uiCertRow.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

// Shows certificate names in a list dialog and opens a detail screen for the chosen row.
// CreateList makes the dialog and the list, then calls the virtual Fill; OpenDetail calls the
// virtual MakeDetail, so the derived list supplies just its own title, rows and detail screens.
// Each row carries a value, a root number or a record address, that MakeDetail reads back. A click
// travels from OnEvent through OnDialogEvent to OpenDetail.
constexpr uint32_t kListColour = 0xffffff;

// A nonzero pointer mode counts as key navigation; Fill and OnActivate then make sure a row is
// selected.
bool KeyNavigation() { return ui_MainFramePointerMode() != 0; }

}  // namespace

// ------------------------------------------------------------ root list

uiTrustedCertListScreen::uiTrustedCertListScreen() = default;

uiTrustedCertListScreen::~uiTrustedCertListScreen() {
  // Virtual dispatch in a destructor stops at this class in any case; the qualified name makes
  // that plain. The windows are destroyed here before the objects behind them are deleted.
  uiTrustedCertListScreen::Destroy();
  if (uiCertFieldScreen* detail = m_detail) {
    // The member is cleared before the delete, so nothing that runs during it can reach the dying
    // screen through DetailScreen().
    m_detail = nullptr;
    uiDeferredRelease::Forget(detail);
    delete detail;
  }
  if (uiPartListView* list = m_list) {
    m_list = nullptr;
    delete list;
  }
}

// Frees no objects: m_list and m_detail stay set until the destructor, which calls this again even
// when OnKeyUp already has. The children go before the dialog that holds them.
void uiTrustedCertListScreen::Destroy() {
  if (m_list) m_list->Destroy();
  if (m_detail) m_detail->Destroy();
  uiDialog::Destroy();
}

int uiTrustedCertListScreen::Create(uiWindow* parent, const fwRect* rect) {
  return CreateList(parent, rect, kTextTitle, "Root Certificates");
}

fwRect uiTrustedCertListScreen::ListRect() {
  fwRect rect;
  GetClientRect(&rect);
  // Only the bottom moves, by the header's bottom edge: a client bottom of 300 and a header bottom
  // of 40 give 260.
  rect.bottom -= ui_LayoutRect(kLayoutHeader).bottom;
  return rect;
}

// A list that cannot be made still gives 1 and leaves m_list null, so the other methods must test
// m_list before they use it.
int uiTrustedCertListScreen::CreateList(uiWindow* parent, const fwRect* rect, uint32_t titleId, const char* fallback) {
  if (!parent) return 0;
  const int32_t titleHeight = ui_LayoutRect(kLayoutHeader).Height();
  if (!uiDialog::Create(parent, rect, titleHeight, uiAppContext::Text(titleId, fallback), 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  if (m_panel) {
    m_panel->AddListener(this);
    const fwRect listRect = ListRect();
    auto* list = new (std::nothrow) uiPartListView();
    if (list && list->Create(m_panel, &listRect)) {
      m_list = list;
      list->SetItemTextColour(kListColour);
      list->SetItemSelectedTextColour(kListColour);
      list->SetFont(ui_ScaledFontHeight(kFontHeight), 0);
      // The scrollbar bits are all cleared before UIWS_SCROLLBAR is set, so no other scrollbar
      // style survives from the default.
      list->SetStyle(((list->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
      AddControl(list, 1);
      list->AddListener(this);
    } else {
      // Either null, which delete accepts, or a list whose Create failed; m_list was not set in
      // both cases.
      delete list;
    }
  }
  if (m_list) {
    m_list->RemoveAllItems();
    // Virtual, so the derived class's rows are made; this works because creation runs after
    // construction, not inside the constructor.
    Fill();
  }
  return 1;
}

void uiTrustedCertListScreen::Fill() {
  for (int32_t root = 0; root < UI_ROOT_COUNT; ++root) {
    fwString name;
    if (!ui_RootCertificateName(root, &name)) {
      // A root file that is there but does not decode is listed by its
      // file name; a missing one is not listed.
      if (!ui_RootCertificateExists(root)) continue;
      name.Format("eir_%d.der", int(UI_ROOT_FIRST_FILE + root));
    }
    // The row keeps the root number because its index can differ: with roots 0 and 2 present and 1
    // missing, the second row has index 1 but value 2.
    auto* row = new (std::nothrow) uiCertRow(name.GetString(), uintptr_t(root));
    // A row that the list accepts is the list's; a refused one is still ours to delete.
    if (row && !m_list->AddItem(row)) delete row;
  }
  if (KeyNavigation() && m_list->GetItemCount() > 0) m_list->SelectItem(0, 1);
}

// Hands a new screen to the caller, which must store it or delete it; m_detail is not touched
// here. The cast relies on Fill adding nothing but uiCertRow objects.
uiCertFieldScreen* uiTrustedCertListScreen::MakeDetail(int32_t index) {
  auto* row = static_cast<uiCertRow*>(m_list ? m_list->GetItem(index) : nullptr);
  if (!row) return nullptr;
  auto* screen = new (std::nothrow) uiRootCertDetailScreen();
  if (!screen) return nullptr;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  if (!screen->Create(this, &rect, int32_t(row->Value()))) {
    delete screen;
    return nullptr;
  }
  return screen;
}

void uiTrustedCertListScreen::OpenDetail(int32_t index) {
  // Tested before the open detail screen is given up, so an index without a row changes nothing.
  if (!m_list || !m_list->GetItem(index)) return;
  if (uiCertFieldScreen* previous = m_detail) {
    // Cleared first, so m_detail stays null if MakeDetail fails below. The old screen goes through
    // uiDeferredRelease instead of being deleted on the spot.
    m_detail = nullptr;
    uiDeferredRelease::End(previous);
  }
  uiCertFieldScreen* screen = MakeDetail(index);
  if (!screen) return;
  // Stored before the slide starts, so the screen already has its owner while it is being shown.
  m_detail = screen;
  ui_ShowScreenWithSlide(screen);
}

void uiTrustedCertListScreen::OnActivate() {
  // The command bar is shared through the main frame, so the list puts its own keys back each time
  // it becomes active.
  ui_ShowCloseOnlyBar(this);
  if (KeyNavigation() && m_list) m_list->SelectVisibleItem();
}

fwResult uiTrustedCertListScreen::OnPaint(const fwRect* update) { return uiDialog::OnPaint(update); }

fwResult uiTrustedCertListScreen::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }

fwResult uiTrustedCertListScreen::OnKeyUp(uint32_t key) {
  if (key != KC_DELETE) return UI_NOT_HANDLED;
  Destroy();
  return UI_HANDLED_SUCCESS;
}

fwResult uiTrustedCertListScreen::OnEvent(const uiEvent& event) {
  // The test for a null window matters: with m_panel or m_list still null, an event without a
  // window would otherwise compare equal and pass as theirs.
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  const bool fromList = event.Window() && event.Window() == m_list;
  // Keys from the panel or the list and clicks from the list go straight to OnDialogEvent;
  // everything else takes the base class's route.
  if (((event.Id() == EV_KEY_DOWN || event.Id() == EV_KEY_UP) && (fromPanel || fromList)) || (event.Id() == UIEV_CLICKED && fromList))
    return OnDialogEvent(event);
  return uiDialog::OnEvent(event);
}

fwResult uiTrustedCertListScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_KEY_DOWN:
      OnKeyDown(event.Key());
      // Delete acts on its release alone.
      if (event.Key() == KC_DELETE) return UI_NOT_HANDLED;
      break;
    case EV_KEY_UP:
      if (event.Key() == KC_DELETE) return OnKeyUp(event.Key());
      // Other key releases end here and do not reach uiDialog::OnDialogEvent, unlike other key
      // presses.
      return UI_NOT_HANDLED;
    case UIEV_CLICKED:
      OpenDetail(event.Index());
      return UI_HANDLED_SUCCESS;
    default:
      break;
  }
  return uiDialog::OnDialogEvent(event);
}

void uiTrustedCertListScreen::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  // The screen is resized before the list, because ListRect measures the screen's client area.
  ui_SetWindowRect(this, &rect);
  if (m_list) {
    const fwRect listRect = ListRect();
    ui_SetWindowRect(m_list, &listRect);
    m_list->ScrollToCurrent(nullptr);
    m_list->Layout();
  }
  OnActivate();
  uiDialog::OnLayoutChanged(value);
}

// ------------------------------------------------------------ current list

uiCertListScreen::uiCertListScreen() = default;

uiCertListScreen::~uiCertListScreen() = default;

int uiCertListScreen::Create(uiWindow* parent, const fwRect* rect) {
  // Create is not virtual, and kTextTitle here is this class's 645, which hides the base's 643.
  return CreateList(parent, rect, kTextTitle, "Current Certificates");
}

void uiCertListScreen::Fill() {
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  if (!records) return;
  for (uiPageCertificate* record : *records) {
    fwString name;
    ui_CertRecordName(record, &name);
    // The row holds the record's address, not a copy, so the value may outlive the record;
    // MakeDetail has to check it before use.
    auto* row = new (std::nothrow) uiCertRow(name.GetString(), reinterpret_cast<uintptr_t>(record));
    if (row && !List()->AddItem(row)) delete row;
  }
}

uiCertFieldScreen* uiCertListScreen::MakeDetail(int32_t index) {
  auto* row = static_cast<uiCertRow*>(List() ? List()->GetItem(index) : nullptr);
  // The record must still be one of the view's: a view closed since the
  // list was made took its records along.
  auto* record = row ? reinterpret_cast<uiPageCertificate*>(row->Value()) : nullptr;
  const fwTypedList<uiCertificateRecord>* records = ui_ActiveCertificates();
  // The address is looked up in a freshly fetched list and is not dereferenced before that; a
  // record no longer listed opens nothing.
  if (!record || !records || !records->Contains(record)) return nullptr;
  auto* screen = new (std::nothrow) uiCertDetailScreen();
  if (!screen) return nullptr;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  if (!screen->Create(this, &rect, record)) {
    delete screen;
    return nullptr;
  }
  return screen;
}
