// The list popup and the URL suggestion popup (see uiListPopup.h).
#include "ui/toolkit/uiListPopup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/ids/fwEventIds.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"
#include "ui/toolkit/uiTypedUrlStore.h"

namespace {

constexpr uint32_t kFrameStyle = 1;  // placed on the screen
constexpr uint32_t kListWindowStyle = 2;

// The edit's whole text as UTF-8 (null when it cannot be read); fw_Free it.
char* ReadEditText(uiEdit* edit) {
  if (!edit) return nullptr;
  const size_t size = std::max<size_t>(edit->TextBytes(), 1);
  auto* text = static_cast<char*>(fw_Alloc(size));
  if (!text) return nullptr;
  if (!edit->GetText(text, size)) {
    fw_Free(text);
    return nullptr;
  }
  return text;
}

// The edit's text into a kTextSize buffer when its length is 1-256 UTF-16
// units, else the buffer is emptied.
void ReadShortText(uiEdit* edit, char* target) {
  target[0] = 0;
  if (!edit) return;
  const int32_t units = edit->TextLength();
  if (units < 1 || units > uiAutoCompletePopup::kMaxEditUnits) return;
  if (char* text = ReadEditText(edit)) {
    uiListPopup::CopyText(target, text);
    fw_Free(text);
  }
}

}  // namespace

// ------------------------------------------------------------ uiListPopup

uiListPopup::~uiListPopup() {
  if (m_list) m_list->Destroy();
  uiFrame::Destroy();
  if (uiListView* list = m_list) {
    m_list = nullptr;
    delete list;
  }
  if (uiUrlHistory* history = m_history) {
    m_history = nullptr;
    delete history;
  }
}

void uiListPopup::CopyText(char* target, const char* text) {
  if (!target) return;
  target[0] = 0;
  if (!text) return;
  size_t length = std::strlen(text);
  if (length >= kTextSize) {
    // Back to the start of the character that crosses the end: never half
    // a UTF-8 sequence.
    length = kTextSize - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(target, text, length);
  target[length] = 0;
}

int uiListPopup::Create(uiWindow* parent, uiEdit* edit, const fwRect* rect) {
  if (!m_native && !uiFrame::Create(parent, rect, 0, kFrameStyle)) return 0;
  m_edit = edit;
  if (!m_list && m_panel) {
    auto* list = new (std::nothrow) uiListView();
    if (!list) return 0;
    list->SetListStyle(UILS_BORDER);
    const fwRect r(0, 0, m_clientRect.Width(), m_clientRect.Height());
    if (!list->Create(m_panel, &r)) {
      delete list;
      return 0;
    }
    m_list = list;
    list->SetStyle(kListWindowStyle);
    list->SetBackgroundColor(kListBackground);
    m_panel->AddControl(list, 1);
    list->AddListener(this);
  }
  m_owner = parent;
  return m_list ? 1 : 0;
}

void uiListPopup::UpdateSuggestions() {}
void uiListPopup::EnterList() {}
void uiListPopup::RememberUrl() {}
void uiListPopup::Close() {}

// ------------------------------------------------------------ uiAutoCompletePopup

uiAutoCompletePopup::uiAutoCompletePopup() {
  m_placement = 1;
  m_history = new (std::nothrow) uiUrlHistory();
}

uiAutoCompletePopup::~uiAutoCompletePopup() = default;

void uiAutoCompletePopup::Destroy() { Dismiss(); }

void uiAutoCompletePopup::Dismiss() { Clear(); }

int uiAutoCompletePopup::Attach(uiWindow* parent, uiEdit* edit, const fwRect& area, const fwRect& anchor) {
  if (!Create(parent, edit, &anchor)) return 0;
  m_edit = edit;
  m_area = area;
  m_anchor = anchor;
  ReadShortText(edit, m_lastText);
  return 1;
}

fwResult uiAutoCompletePopup::Clear() {
  if (m_list) m_list->RemoveAllItems();
  m_lastText[0] = 0;
  if (m_native) Show(0, 0, 1);
  return UI_HANDLED_SUCCESS;
}

void uiAutoCompletePopup::Close() {
  Clear();
  if (m_owner) m_owner->Redraw();
}

int uiAutoCompletePopup::ComputePlacement(int32_t count, const fwRect& anchor, const fwRect& area, fwRect* out,
                                          int32_t* placement) {
  const int64_t rows = count < 2 ? 1 : count;
  // Whole rows only; a remainder of exactly one pixel stays.
  int64_t bottom = std::min<int64_t>(int64_t(anchor.bottom) + kRowHeight * rows, area.bottom);
  int64_t below = bottom - anchor.bottom;
  if (below > 0 && below % kRowHeight != 1) {
    bottom -= below % kRowHeight;
    below = bottom - anchor.bottom;
  }
  int64_t top = std::max<int64_t>(int64_t(anchor.top) - kRowHeight * rows, area.top);
  int64_t above = anchor.top - top;
  if (above > 0 && above % kRowHeight != 1) {
    top += above % kRowHeight;
    above = anchor.top - top;
  }
  if (below < kRowHeight && above < kRowHeight) return 0;
  fwRect rect;
  if (above <= below) {
    if (placement) *placement = 1;
    rect = fwRect(anchor.left, anchor.bottom, anchor.right, int32_t(bottom));
  } else {
    if (placement) *placement = 0;
    rect = fwRect(anchor.left, int32_t(top), anchor.right, anchor.top);
  }
  if (out) *out = rect;
  return 1;
}

// A password is never offered URLs nor remembered as one.
static bool IsSecret(uiEdit* edit) { return (edit->Flags() & UIEDIT_PASSWORD) != 0; }

void uiAutoCompletePopup::UpdateSuggestions() {
  if (!m_edit || IsSecret(m_edit) || m_edit->TextLength() > kMaxEditUnits) return;
  char* text = ReadEditText(m_edit);
  if (!text) return;
  char current[kTextSize];
  CopyText(current, text);
  if (std::strlen(text) < kTextSize && std::strcmp(current, m_lastText) == 0) {
    fw_Free(text);
    return;
  }
  Close();
  uiUrlStore* store = m_history ? m_history->Store() : nullptr;
  if (store && m_list && store->FillSuggestions(text, m_list)) {
    fwRect rect;
    int32_t placement = m_placement;
    if (!ComputePlacement(m_list->GetItemCount(), m_anchor, m_area, &rect, &placement)) {
      Close();
    } else {
      m_placement = placement;
      SetRect(&rect, 1);
      const fwRect whole(0, 0, rect.Width(), rect.Height());
      m_list->SetRect(&whole, 1);
      Show(1, 0, 1);
    }
  }
  std::memcpy(m_lastText, current, kTextSize);
  fw_Free(text);
}

void uiAutoCompletePopup::EnterList() {
  if (!m_native || !IsVisible() || !m_edit) return;
  ReadShortText(m_edit, m_savedText);
  m_edit->SetListActive(1);
  Show(1, 0, 1);
  if (m_list) m_list->SetItemSelected(0, 1);
  if (m_owner) m_owner->Redraw();
}

void uiAutoCompletePopup::RememberUrl() {
  if (!m_edit || !m_history || IsSecret(m_edit)) return;
  const int32_t units = m_edit->TextLength();
  if (units < 1 || units > kMaxEditUnits) return;
  if (char* text = ReadEditText(m_edit)) {
    m_history->AddUrl(text);
    fw_Free(text);
  }
}

fwResult uiAutoCompletePopup::OnEvent(const uiEvent& event) {
  if (event.Id() != UIEV_CLICKED || !event.Window() || event.Window() != m_list) return UI_NOT_HANDLED;
  uiListItem* item = m_list->GetItem(event.Index());
  if (item && item->Text() && m_edit) {
    // A copy: setting the text refreshes the list, which deletes the item.
    fwString chosen(item->Text());
    m_edit->SetText(chosen.GetString());
  }
  Close();
  return UI_HANDLED_SUCCESS;
}
