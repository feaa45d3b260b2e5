// The auto-fill list of the text input: the entries of its history list
// (the recent-input store) that contain the typed text, offered in a
// drop-down list box below or above the field. Arrow keys move the focus
// into the list and back; OK or a tap picks an entry, KC_DELETE closes the
// list. Password fields never offer (nor store) history.
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwNativeEdit.h"
#include "framework/port/fwPortHooks.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/services/mwRecentInput.h"
#include "middleware/windows/mwEventManager.h"

namespace {

// The key was taken by the auto-fill list.
// Matches from this many on get a scroll bar; at most this many rows show.
constexpr uint32_t kScrollBarFrom = 8;
constexpr int32_t kMostRows = 7;
// The list keeps this far from the bottom of the screen, and a list above
// the field keeps at least this much room above itself.
constexpr int32_t kBottomGap = 8;
constexpr int32_t kEdgeRoom = 25;
// The states of the list.
enum : uint32_t {
  // TurnAutoFillOff goes back to this state. SetHighlight in mwTextInputDraw.cpp tests the states
  // by their plain numbers 2, 3, 5 and 6, so a renumbering here has to be carried over there.
  kNoList = 0,
  kClosed = 1,
  kAboveField = 2,
  kBelowField = 3,
  // Held while the focus passes from the field into the list. SetHighlight does not react to this
  // value, so a highlight change during the move neither hides the list nor ends the edit.
  kMoving = 4,
  // In this state and the next the focus is in the list; the side it lies on decides which arrow
  // key leads back to the field.
  kAboveList = 5,
  kBelowList = 6,
};

IListBox* ListOf(mwWindow* window) {
  mwListBox* list = mw_ListBoxOf(window);
  return list ? static_cast<IListBox*>(list) : nullptr;
}

}  // namespace

// The member is cleared before Destroy, so code that runs during the destruction finds no list.
// The interface pointer is fetched while the window still exists, and its Release gives back the
// reference that BuildAutoFillList detached from its holder.
void mwTextInput::ReleaseAutoFillList() {
  mwWindow* window = m_autoFillList;
  if (!window) return;
  m_autoFillList = nullptr;
  IListBox* list = ListOf(window);
  window->Destroy();
  if (list) list->Release();
}

// Returns 1 when a list with at least one entry was made, else 0. An earlier list is dropped
// first, so each refusal below also leaves the field without a list. Placing and showing are left
// to ShowAutoFillList.
int mwTextInput::BuildAutoFillList() {
  mwHold<mwWindow> hold(this);
  ReleaseAutoFillList();
  // Password fields keep no history and offer none.
  if (!m_history || (m_textStyle & MW_TIS_PASSWORD)) return 0;
  if (!m_settings || !AutoFillSettingOn(false) || !m_store || !m_historyList) return 0;
  // The history list is looked up in the store by address alone and is not used until it has been
  // found there, so a pointer to a list the store no longer has ends the build here.
  bool known = false;
  mwAutofillList* walk = nullptr;
  for (m_store->GetFirstList(&walk); walk; m_store->GetNextList(&walk)) {
    if (walk == m_historyList) {
      known = true;
      break;
    }
  }
  if (!known) return 0;
  uint32_t length = 0;
  if (fw_Failed(Table()->GetTextLength(&length)) || length == 0) return 0;
  std::vector<char> text(length + 1, '\0');
  if (fw_Failed(Table()->GetText(text.data()))) return 0;
  mwAutofillMatches matches = {};
  m_historyList->CollectMatches(text.data(), &matches);
  // Each match goes in front of those collected before it.
  std::vector<const char*> shown;
  // The vector borrows the text pointers of the matches, which is why the matches are freed only
  // after the entries have been added to the list box.
  for (mwAutofillMatch* m = matches.first; m; m = m->next) shown.insert(shown.begin(), m->text);
  int made = 0;
  if (!shown.empty()) {
    fwRef holder;
    IListBox* list = nullptr;
    // Detach takes the reference out of the holder; from here it belongs to m_autoFillList, or is
    // released below when the object is no list box.
    if (fw_CreateInstance(&holder, CLSID_LIST_BOX) && holder) list = static_cast<IListBox*>(holder.Detach());
    if (mwListBox* box = mw_ListBoxOf(list)) {
      fwSize size;
      list->GetPreferredSize(1, int32_t(shown.size()), shown.size() >= kScrollBarFrom ? 1 : 0, &size);
      // Without a pop-up parent the field's own window is the parent (not
      // held: the field would hold itself).
      IBase* parent = m_popupParent ? m_popupParent : static_cast<mwWindow*>(this);
      const fwRect rect(0, 0, size.width, size.height);
      // The field is passed as an mwWindow pointer because AutoFillListHandler casts its user data
      // back to exactly that type before the dynamic_cast.
      list->Create(&rect, parent, reinterpret_cast<uintptr_t>(static_cast<mwWindow*>(this)));
      box->SetProperty(MW_PROP_ORDER, uintptr_t(intptr_t(-1)));
      box->mwWindow::SetStyle(box->Style() | MWS_TOPLAYER);
      list->SetStyle(MW_LBS_KEEP_CURRENT);
      for (const char* entry : shown) list->AddItemUtf8(entry, 0, 0);
      list->SetSelected(0, 0);
      if (m_style & MWS_NODITHER) box->SetStyle400Recursive(0);
      m_autoFillList = box;
      made = 1;
    } else if (list) {
      list->Release();
    }
  }
  for (mwAutofillMatch* m = matches.first; m;) {
    // The link is read before its node is freed.
    mwAutofillMatch* next = m->next;
    fw_Free(m);
    m = next;
  }
  return made;
}

// Only the window is hidden. The state stays as it was, so a caller that wants the list to count
// as closed sets m_autoFillState itself.
void mwTextInput::HideAutoFillList() {
  if (m_autoFillList) m_autoFillList->Show(0, 1);
}

void mwTextInput::TurnAutoFillOff() {
  m_autoFillState = 0;
  HideAutoFillList();
}

// Notifications and window events of the list both go to the one handler, so the two are set and
// removed together.
void mwTextInput::InstallAutoFillHandler(bool install) {
  IListBox* list = ListOf(m_autoFillList);
  if (!list) return;
  list->SetNotifyHandler(install ? &mwTextInput::AutoFillListHandler : nullptr);
  m_autoFillList->SetEventHandler(install ? &mwTextInput::AutoFillListHandler : nullptr);
}

// An open native edit is shown and the field repainted first, even when there is no list or it is
// to be hidden. The side chosen here is kept in m_autoFillState, from which AutoFillTakesKey knows
// the arrow key that enters the list.
void mwTextInput::ShowAutoFillList(int show) {
  if (m_edit) {
    fw_EditShow(m_edit);
    InvalidateRect(nullptr, 0);
    Update();
  }
  mwListBox* box = mw_ListBoxOf(m_autoFillList);
  if (!box) return;
  IListBox* list = static_cast<IListBox*>(box);
  if (!show) {
    HideAutoFillList();
    return;
  }
  const int32_t items = box->Count();
  if (items <= 0) return;
  // The field's font has to be set before the size is asked for, since the row height follows from
  // it.
  if (IBase* font = HeldFont()) box->SetFont(font);
  fwSize size;
  if (fw_Failed(list->GetPreferredSize(1, items < kMostRows ? items : kMostRows, 0, &size))) {
    HideAutoFillList();
    return;
  }
  mwWindow* top = this;
  while (top->Parent()) top = top->Parent();
  const fwRect R = top->ScreenRect(), F = m_screenRect;
  // With a screen bottom of 320 and a field from 80 to 100, 212 pixels are left below; that is at
  // least the 80 above, so the list goes below.
  const int32_t below = R.bottom - F.bottom - kBottomGap;
  int32_t width = F.Width();
  // A field that touches the right edge of the top window gets a list narrower by the gap.
  if (F.right == R.right) width -= kBottomGap;
  int32_t height = size.height;
  if (below >= F.top) {
    // With 212 pixels below, a list of 300 is cut to 187.
    if (height > below) height = below - kEdgeRoom;
    m_autoFillState = kBelowField;
    box->MoveWindow(F.left, F.bottom + 1, width, height, 0);
  } else {
    if (F.top - height - 1 < kEdgeRoom) height = F.top - 1;
    m_autoFillState = kAboveField;
    box->MoveWindow(F.left, F.top - height - 1, width, height, 0);
  }
  box->Show(1, 1);
  InstallAutoFillHandler(true);
}

// True means the key was used up by moving the focus into the list. That happens only for the
// arrow pointing towards an open list: down when it lies below the field, up when it lies above.
bool mwTextInput::AutoFillTakesKey(uint32_t key) {
  mwListBox* box = mw_ListBoxOf(m_autoFillList);
  if (!box || !m_edit) return false;
  if (fw_Succeeded(fw_EditHookQueryKeyMode(reinterpret_cast<uintptr_t>(m_edit)))) return false;
  if (!AutoFillSettingOn(true)) return false;
  const uint32_t k = TranslateNavigationKey(key);
  const uint32_t from = m_autoFillState;
  if (!((from == kBelowField && k == KC_DOWN) || (from == kAboveField && k == KC_UP))) return false;
  mwHold<mwWindow> hold(this);
  m_autoFillState = kMoving;
  fw_EditKillFocus(m_edit);
  box->SetFocus();
  // The list is entered at its first row from either side.
  static_cast<IListBox*>(box)->SetCurrentIndex(0);
  InstallAutoFillHandler(true);
  m_autoFillState = from == kBelowField ? kBelowList : kAboveList;
  return true;
}

// User data that is not a text input is refused by the dynamic_cast, but it must still point to a
// living mwWindow.
fwResult mwTextInput::AutoFillListHandler(fwEvent* event, uintptr_t userData) {
  auto* self = userData ? dynamic_cast<mwTextInput*>(reinterpret_cast<mwWindow*>(userData)) : nullptr;
  if (!self || !event) return MW_FAIL;
  return self->OnAutoFillListEvent(event);
}

// The state is set before the focus moves, so that code run by the focus change already sees the
// list as open beside the field. The caret ends up behind the text.
void mwTextInput::ReturnFromAutoFillList(uint32_t state) {
  m_autoFillState = state;
  mwWindow::SetFocus();
  uint32_t length = 0;
  Table()->GetTextLength(&length);
  SetCaretPosition(int32_t(length));
}

fwResult mwTextInput::OnAutoFillListEvent(fwEvent* event) {
  mwHold<mwWindow> hold(this);
  mwListBox* box = mw_ListBoxOf(m_autoFillList);
  switch (event->id) {
    case EV_SET_FOCUS:
      // The setting may have been switched off since the list was built, so it is asked again when
      // the list gets the focus.
      if (!AutoFillSettingOn(false)) {
        HideAutoFillList();
        InstallAutoFillHandler(false);
      }
      break;
    case EV_KEY_DOWN: {
      if (!box) break;
      const uint32_t key = uint32_t(event->param1);
      int32_t current = -1;
      static_cast<IListBox*>(box)->GetCurrentIndex(&current);
      const int32_t last = box->Count() - 1;
      if (key == KC_DELETE) {
        // Closed: what the list reports while it goes (losing the focus)
        // is no choice.
        m_autoFillState = kClosed;
        InstallAutoFillHandler(false);
        HideAutoFillList();
        uint32_t length = 0;
        Table()->GetTextLength(&length);
        SetCaretPosition(int32_t(length));
      } else if (m_autoFillState == kBelowList && key == KC_UP && current == 0) {
        ReturnFromAutoFillList(kBelowField);
      } else if (m_autoFillState == kAboveList && key == KC_DOWN && current == last) {
        ReturnFromAutoFillList(kAboveField);
      } else if (m_leaveKeys && m_autoFillState == kBelowList && key == KC_DOWN && current == last) {
        m_autoFillState = kBelowField;
        mwWindow::SetFocus();
      } else if (m_leaveKeys && m_autoFillState == kAboveList && key == KC_UP && current == 0) {
        m_autoFillState = kAboveField;
        mwWindow::SetFocus();
      }
      break;
    }
    case MW_LBN_LEAVE: ChooseAutoFillEntry(int32_t(intptr_t(event->param1))); break;
    default: break;
  }
  return MW_OK;
}

// The index only tells whether there was a choice, -1 meaning none; the text is taken from the
// list's current row. Without a choice the list stays as it is, but an open edit still reports its
// end.
void mwTextInput::ChooseAutoFillEntry(int32_t index) {
  m_pendingClear = 0;
  IListBox* list = ListOf(m_autoFillList);
  if (index != -1 && list) {
    int32_t current = -1;
    char* text = nullptr;
    if (fw_Failed(list->GetCurrentIndex(&current)) || fw_Failed(list->GetItemTextUtf8(current, &text)) || !text)
      return;
    SetText(text);
    // The list box hands out text that the caller has to free, which must wait until SetText has
    // used it.
    if (ISystem* system = fw_GetSystem()) system->Free(text);
    m_autoFillState = kClosed;
    HideAutoFillList();
  }
  if (m_edit) RaiseNotification(MW_TIN_EDIT_END);
}

// While the list is open, kMoving included, the index pointer is required; a closed list reports
// -1 and accepts null for both.
fwResult mwTextInput::GetAutoFillSelection(uint8_t* open, int32_t* index) {
  if (m_autoFillList && m_autoFillState != kNoList && m_autoFillState != kClosed) {
    if (open) *open = 1;
    if (!index) return MW_FAIL;
    IListBox* list = ListOf(m_autoFillList);
    if (!list || fw_Failed(list->GetCurrentIndex(index))) return MW_FAIL;
    return MW_OK;
  }
  if (index) *index = -1;
  if (open) *open = 0;
  return MW_OK;
}

// A negative index opens the list and leaves the focus in the field; otherwise the focus goes to
// the list with that row current.
fwResult mwTextInput::SelectAutoFillItem(int32_t index) {
  if (!m_autoFillList) return MW_OK;
  mwHold<mwWindow> hold(this);
  if (m_edit) CloseNativeEdit();
  OpenNativeEdit();
  ShowAutoFillList(1);
  if (index < 0) {
    mwWindow::SetFocus();
    return MW_OK;
  }
  // ShowAutoFillList sets one of these two states when it places the list; without them there is
  // no side to derive the list state from.
  if (m_autoFillState != kAboveField && m_autoFillState != kBelowField) return MW_OK;
  const uint32_t from = m_autoFillState;
  m_autoFillState = kMoving;
  if (m_edit) CloseNativeEdit();
  m_autoFillList->SetFocus();
  InstallAutoFillHandler(true);
  if (IListBox* list = ListOf(m_autoFillList)) list->SetCurrentIndex(index);
  m_autoFillState = from == kAboveField ? kAboveList : kBelowList;
  return MW_OK;
}
