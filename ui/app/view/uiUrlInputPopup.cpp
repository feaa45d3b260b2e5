// The suggestion popup of a text field (see uiUrlInputPopup.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiUrlInputPopup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwRecentInput.h"
#include "ui/app/view/uiAutoFillData.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiLabelItem.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiPartListView.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Offers the stored entries that match a field's typed text as a list placed at an anchor
// rectangle. UpdateSuggestions collects the matches from the autofill store, makes rows of them,
// fits the popup to the rows and shows it, or hides it when the list is empty. A chosen row's text
// goes to the listeners as EV_URL_INPUT_DONE, after which Hide empties the list. RememberUrl and
// DeleteCurrentEntry change the store, and Destroy saves it. The popup's size depends on its rows,
// so PlaceAfterChange has to follow a change to them.
constexpr fwResult kHandled = UI_HANDLED_SUCCESS;


// The next pointer is read before its node is freed. The emptied header makes a second call do
// nothing.
void FreeMatches(mwAutofillMatches* matches) {
  for (mwAutofillMatch* m = matches->first; m;) {
    mwAutofillMatch* next = m->next;
    fw_Free(m);
    m = next;
  }
  *matches = {};
}

}  // namespace

// Destroy comes first because it still uses the store and the list; the two objects are deleted
// after it.
uiUrlInputPopup::~uiUrlInputPopup() {
  uiUrlInputPopup::Destroy();
  delete m_list;
  m_list = nullptr;
  delete m_autoFill;
  m_autoFill = nullptr;
}

void uiUrlInputPopup::Destroy() {
  // Removed rows and the "Normal" entries reach the file here.
  if (mwAutofillStore* store = m_autoFill ? m_autoFill->Store() : nullptr) {
    mwAutofillList* first = nullptr;
    // Saves when the store reports at least one list; otherwise there is nothing to write.
    if (fw_Succeeded(store->GetFirstList(&first)) && first) store->Save();
  }
  if (m_list) {
    m_list->RemoveAllItems();
    m_list->Destroy();
  }
  m_active = nullptr;
  RemoveAllControls();
  uiPanel::Destroy();
}

uiListView* uiUrlInputPopup::List() const { return m_list; }

// With the fallback wording, typing cats gives: Search in web for "cats". Null gives an empty pair
// of quotes.
fwString uiUrlInputPopup::SearchRowText(const char* typed) {
  // A growing string: the typed text may hold 2048 bytes.
  fwString text(uiAppContext::Text(kSearchTextId, "Search in web for "));
  text += "\"";
  text += typed ? typed : "";
  text += "\"";
  return text;
}

// The colours are kept in members as well, so a call before the list exists still counts:
// CreateList applies them.
void uiUrlInputPopup::SetColours(uint32_t separator, uint32_t text, uint32_t selectedText) {
  m_separatorColour = separator;
  m_textColour = text;
  m_selectedTextColour = selectedText;
  if (!m_list) return;
  m_list->SetItemBorderColour(separator);
  m_list->SetItemTextColour(text);
  m_list->SetItemSelectedTextColour(selectedText);
}

void uiUrlInputPopup::SetFontHeight(int32_t height) {
  m_fontHeight = height;
  if (m_list) m_list->SetFont(height, 0);
}

int uiUrlInputPopup::Create(uiWindow* owner, const fwRect* anchor, const char* listName, uint32_t style) {
  m_maxRows = ui_LayoutMetric(uiUrlInputPopup::kMaxRowsMetric);
  m_listStyle = style;
  const fwRect row = ui_LayoutRect(kRowLayout);
  // A layout rectangle without height leaves the row height as it was.
  if (row.Height() > 0) m_rowHeight = row.Height();
  SetListName(listName);
  m_anchor = anchor ? *anchor : fwRect();
  fwRect rect;
  // There is no list yet, so this yields the plain anchor rectangle.
  ComputeRect(&rect);
  if (!uiWindow::Create(owner, &rect, UIWS_ABSOLUTE)) {
    Destroy();
    return 0;
  }
  GetClientRect(&m_client);
  m_autoFill = new (std::nothrow) uiAutoFillData();
  if (!m_autoFill) return 0;
  return CreateList();
}

int uiUrlInputPopup::CreateList() {
  m_list = new (std::nothrow) uiPartListView();
  if (!m_list) return 0;
  fwRect rect;
  GetListRect(&rect);
  if (!m_list->Create(this, &rect)) {
    delete m_list;
    // Reset because the other methods test m_list to see whether there is a list.
    m_list = nullptr;
    return 0;
  }
  m_list->SetListStyle(0);
  // The scroll bar bits are cleared as a group before the wanted one is set, so that none from the
  // previous style remains.
  m_list->SetStyle(((m_list->Style() | UIWS_TRANSPARENT) & ~UIWS_ANY_SCROLLBAR) | UIWS_SCROLLBAR);
  SetColours(m_separatorColour, m_textColour, m_selectedTextColour);
  m_list->SetFont(m_fontHeight, 0);
  AddControl(m_list, 1);
  // Through this registration the list's clicks and row events reach OnEvent.
  m_list->AddListener(this);
  return 1;
}

void uiUrlInputPopup::ComputeRect(fwRect* out) {
  *out = m_anchor;
  const int32_t count = m_list ? m_list->GetItemCount() : 0;
  if (count < 1) return;
  // A maximum of 0 or less still leaves room for one row; beyond the maximum the list scrolls.
  const int32_t rows = std::min(count, std::max(m_maxRows, 1));
  // The first row's height stands for all rows. Below the anchor, 3 rows of 40 with insets of 2
  // and 2 and an anchor top of 100 put the bottom at 100 + 4 + 120 = 224.
  const int32_t h = rows * m_list->GetItem(0)->Height();
  if (m_listStyle & UIURL_ABOVE) out->top = m_anchor.bottom - m_insets.top - h;
  else out->bottom = m_anchor.top + m_insets.top + m_insets.bottom + h;
}

void uiUrlInputPopup::GetListRect(fwRect* out) {
  *out = fwRect(m_client.left + m_insets.left, m_client.top + m_insets.top, m_client.right - m_insets.right,
                m_client.bottom - m_insets.bottom);
}

// The caller owns the new row until the list accepts it; null means it could not be allocated.
uiListItem* uiUrlInputPopup::MakeRow(const char* text, int32_t index) {
  // Every row but the first draws its separator above.
  auto* row = new (std::nothrow) uiLabelItem(text, (m_listStyle & UIURL_ROW_OPTION) ? 1 : 0, index,
                                             (m_listStyle & UIURL_ROW_OPTION2) ? 1 : 0);
  if (!row) return nullptr;
  row->SetRowIndex(index);
  row->SetFlags(row->Flags() | kRowFlag);
  row->SetBackgroundImages(kRowImages[0], kRowImages[1], kRowImages[2]);
  row->SetHeight(m_rowHeight);
  return row;
}

// Each step uses the result of the one before: the popup's rectangle gives the client area, and
// that gives the list's rectangle.
void uiUrlInputPopup::PlaceAfterChange(int repaint) {
  fwRect rect;
  ComputeRect(&rect);
  SetRect(&rect, repaint);
  GetClientRect(&m_client);
  SetContentSize(m_client.Width(), m_client.Height());
  if (!m_list) return;
  fwRect listRect;
  GetListRect(&listRect);
  m_list->SetRect(&listRect, repaint);
}

int uiUrlInputPopup::UpdateSuggestions(const char* text) {
  if (!m_list) return 1;
  const char* typed = text ? text : "";
  mwAutofillStore* store = m_autoFill ? m_autoFill->Store() : nullptr;
  mwAutofillList* list = nullptr;
  int32_t index = 0;
  if (store && fw_Succeeded(store->FindList(m_listName.GetString(), nullptr, &list)) && list) {
    // Holds the list while its matches are used; the Release near the end pairs with it.
    list->AddRef();
    mwAutofillMatches matches = {};
    if (fw_Succeeded(list->CollectMatches(typed, &matches))) {
      for (mwAutofillMatch* m = matches.first; m; m = m->next) {
        uiListItem* row = MakeRow(m->text, index);
        if (!row) continue;
        // Above the field the rows go in back to front: matches A, B, C appear as C, B, A, which
        // leaves the first match at the bottom, nearest the field.
        const int added = (m_listStyle & UIURL_ABOVE) ? m_list->InsertFirstItem(row) : m_list->AddItem(row);
        if (!added) {
          // A row the list refused still belongs to this method. The index does not advance for
          // it, so the numbering has no gaps.
          delete row;
          continue;
        }
        ++index;
      }
    }
    // Runs even when collecting failed, which works because the header started out empty.
    FreeMatches(&matches);
  }
  if ((m_listStyle & UIURL_SEARCH_ROW) && *typed && !std::strstr(typed, "http://") && !std::strstr(typed, "www.")) {
    fwString search = SearchRowText(typed);
    if (uiListItem* row = MakeRow(search.GetString(), index)) {
      if (!m_list->AddItem(row)) delete row;
    }
  }
  if (m_list->GetItemCount() > 0) {
    PlaceAfterChange(1);
    Show(1, 0, 1);
    m_list->SetItemSelected(-1, 1);
    fwRect view;
    m_list->GetClientRect(&view);
    m_list->ScrollToCurrent(&view);
  } else {
    Show(0, 0, 1);
  }
  if (list) list->Release();
  return 1;
}

void uiUrlInputPopup::Hide() {
  if (m_list) {
    m_list->RemoveAllItems();
    // Returns to the top, so that the next suggestions do not open at an old scroll position.
    m_list->ScrollTo(0, 0);
    m_list->SetContentSize(0, 0);
    m_list->InvalidateRect(nullptr);
    m_list->Redraw();
    m_list->UpdateScrollBar();
  }
  Show(0, 0, 1);
}

int uiUrlInputPopup::RememberUrl(const char* text) {
  if (!text) return 0;
  mwAutofillStore* store = m_autoFill ? m_autoFill->Store() : nullptr;
  // Without a list name there is no list to file the entry under, so nothing is stored.
  if (!store || m_listName.IsEmpty()) return 0;
  if (fw_Failed(store->AddEntry(m_listName.GetString(), nullptr, text))) return 0;
  // The addresses are written at once; other lists with the next save.
  if (std::strcmp(m_listName.GetString(), UI_AUTOFILL_HISTORY) == 0) store->Save();
  return 1;
}

void uiUrlInputPopup::LayoutList() {
  m_maxRows = ui_LayoutMetric(uiUrlInputPopup::kMaxRowsMetric);
  uiViewHost* frame = uiViewHost::Current();
  // This cap replaces the layout's maximum and must be set before PlaceAfterChange, whose
  // ComputeRect reads it.
  if (frame && frame->PointerModeFlag() && ui_GetScreenOrientation() == 0) m_maxRows = 3;
  PlaceAfterChange(1);
  if (!m_list) return;
  m_list->Layout();
  fwRect view;
  m_list->GetClientRect(&view);
  m_list->ScrollToCurrent(&view);
}

void uiUrlInputPopup::OnLayoutChanged(uint32_t value) {
  LayoutList();
  UpdateContentSize();
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}

void uiUrlInputPopup::SetAnchorRect(const fwRect* rect) {
  if (!rect) return;
  m_anchor = *rect;
  // The popup takes the plain anchor here, without regard to its rows; the next PlaceAfterChange
  // fits it to them again.
  SetRect(&m_anchor, 0);
  GetClientRect(&m_client);
  if (!m_list) return;
  fwRect listRect;
  GetListRect(&listRect);
  m_list->SetRect(&listRect, 0);
}

fwResult uiUrlInputPopup::OnPaint(const fwRect*) {
  uiPainter painter(this);
  fwRect client;
  GetClientRect(&client);
  painter.FillRect(&client, kBackground);
  return kHandled;
}

void uiUrlInputPopup::DeleteCurrentEntry() {
  if (!m_list) return;
  const int32_t current = m_list->CurrentIndex();
  uiListItem* row = m_list->GetItem(current);
  if (!row) return;
  mwAutofillStore* store = m_autoFill ? m_autoFill->Store() : nullptr;
  // The entry leaves the store before the row leaves the list, because the text is read from the
  // row.
  if (store && row->Text()) store->RemoveEntry(m_listName.GetString(), nullptr, row->Text());
  m_list->RemoveItem(current);
  // Fewer rows may need less height, so the popup is fitted again.
  PlaceAfterChange(1);
  if (m_list->GetItemCount() == 0) Show(0, 0, 1);
}

fwResult uiUrlInputPopup::OnEvent(const uiEvent& event) {
  if (m_list && event.Window() == m_list && event.Id() == UIEV_CLICKED) {
    // A tap names its row; the OK key the current one.
    int32_t index = event.Index();
    if (!m_list->GetItem(index)) index = m_list->CurrentIndex();
    if (uiListItem* row = m_list->GetItem(index)) {
      // The row goes with Hide: the text is handed over as a copy.
      fwString text(row->Text() ? row->Text() : "");
      fwEvent event = {EV_URL_INPUT_DONE, 0, reinterpret_cast<uintptr_t>(text.GetString()), 0};
      // The event points into the local copy, so a listener must copy the text if it needs it
      // after the dispatch.
      uiWindow::DispatchEvent(this, &event);
    }
    Hide();
    return kHandled;
  }
  if (m_list && event.Window() == m_list && event.Id() == EV_ROW_EVENT_30) {
    // The row whose button was released, else the current one.
    const int32_t index = event.Index();
    if (m_list->GetItem(index)) m_list->SetItemSelected(index, 1);
    DeleteCurrentEntry();
    return kHandled;
  }
  // Without a current row the key is not taken here and goes on to the base class.
  if (m_list && event.Window() == this && event.Id() == EV_KEY_DOWN && event.Key() == KC_OK && m_list->GetItem(m_list->CurrentIndex())) {
    // The owning field's OK key opens the current row.
    m_list->OnCommandKey(KC_OK);
    return kHandled;
  }
  return uiPanel::OnEvent(event);
}
