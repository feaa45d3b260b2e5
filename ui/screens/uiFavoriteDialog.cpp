// The favorite dialog (see uiFavoriteDialog.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFavoriteDialog.h"

#include <cstdio>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Rectangle ids for ui_LayoutRect. Open and OnLayoutChanged look the dialog rectangle up afresh,
// so no size is kept between layouts.
constexpr uint32_t kRectDialog = 93;
constexpr uint32_t kRectTitleArea = 94;
constexpr int32_t kFontHeight = 28;
constexpr fwResult kSaved = UI_HANDLED_SUCCESS;
constexpr fwResult kNotSaved = UI_HANDLED;
// The longest folder title ResetItems asks for; its buffer has one element more for the
// terminator.
constexpr int kTitleMax = 256;

}  // namespace

uiFavoriteDialog::uiFavoriteDialog() = default;

// The windows go while the dialog is whole: their end may ask it to
// activate.
uiFavoriteDialog::~uiFavoriteDialog() { uiMessagePopup::Destroy(); }

// Builds the windows, then the fields, then the soft keys. The mode must be set before the call,
// because OnActivate picks the Add or Save label from it. m_folder is left alone, so it stays at 1
// unless SetFolder is called. On a 0 answer no fields or listener have been set up, though
// m_itemIndex already holds the item.
int uiFavoriteDialog::Open(uiWindow* parent, int32_t item, const char* title) {
  m_itemIndex = item;
  const fwRect rect = ui_LayoutRect(kRectDialog);
  // One more than the height of the title rectangle: a title area 40 high gives 41.
  const int32_t titleHeight = ui_LayoutRect(kRectTitleArea).Height() + 1;
  if (!uiDialog::Create(parent, &rect, titleHeight, title, 0, 1)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderIcon);
    m_header->Redraw();
  }
  CreateInputFields();
  if (m_panel) m_panel->AddListener(this);
  SetFont(ui_ScaledFontHeight(kFontHeight), 0);
  OnActivate();
  return 1;
}

// Labels the soft keys by mode: Add for a new bookmark, Save for the other modes, an empty middle
// item and Close on the right. Open and OnLayoutChanged both end up here, so the labels are set
// again after a layout change. The item order matters, since OnDialogEvent maps the soft keys to
// positions 0 and 2.
void uiFavoriteDialog::OnActivate() {
  const uiCommandItem first = m_mode == UI_FORM_ADD_BOOKMARK ? ui_CommandItem(UI_FORM_COMMAND_ADD, kTextAdd, "Add")
                                                              : ui_CommandItem(UI_FORM_COMMAND_SAVE, kTextSave, "Save");
  ui_SetScreenCommandBar(this, first, ui_CommandItem(0, 0, ""), ui_CommandItem(UI_FORM_COMMAND_CLOSE, kTextClose, "Close"));
}

// The box answers later with EV_POPUP_ANSWER carrying answerEvent as its code, so the caller
// returns at once and the answer is handled as a separate event.
void uiFavoriteDialog::ShowText(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent) {
  ShowMessage(uiAppContext::Text(textId, fallback), kind, answerEvent, 1);
}

// Runs the bookmark check on the raw field texts and shows the matching notice before returning
// its code. Editing passes the item's own index to the check; adding passes -1, so no item counts
// as the edited one.
int uiFavoriteDialog::ValidateBookmark() {
  const fwString title = FieldText(m_titleField);
  const fwString url = FieldText(m_addressField);
  const bool edit = m_mode == UI_FORM_EDIT_BOOKMARK;
  switch (ui_Favorites_CheckBookmark(m_folder, title, url, edit ? m_itemIndex : -1, !edit)) {
    case uiBookmarkCheck::kOk: return 0;
    case uiBookmarkCheck::kEmptyTitle:
      ShowText(UI_TEXT_TITLE_EMPTY, "Title is empty.", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE);
      return 1;
    case uiBookmarkCheck::kEmptyUrl:
      ShowText(UI_TEXT_URL_EMPTY, "URL is empty.", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE);
      return 1;
    case uiBookmarkCheck::kTitleInUse:
      ShowText(UI_TEXT_TITLE_IN_USE_OVERWRITE, "This title is already in use.\nOverwrite?", UI_MSGBOX_YES_NO,
               EV_TITLE_IN_USE_ANSWER);
      return 3;
    case uiBookmarkCheck::kUrlInUse:
      ShowText(UI_TEXT_URL_IN_USE_OVERWRITE, "This url is already in use.\nOverwrite?", UI_MSGBOX_YES_NO,
               EV_URL_IN_USE_ANSWER);
      return 4;
    case uiBookmarkCheck::kFull: {
      fwString text;
      text.Format(UI_FAVORITES_FULL_FORMAT, UI_FAVORITES_LIMIT);
      ShowMessage(text.GetString(), UI_MSGBOX_OK, EV_LIMIT_POPUP_DONE, 1);
      return 2;
    }
  }
  return 1;
}

// Writes the bookmark and, when that works, starts the closing sequence: EV_FORM_OK posted to this
// dialog passes OnEvent as its own event, and OnDialogEvent then tells the owner and destroys the
// windows. The two overwrite flags carry the user's consent to replace a bookmark with the same
// title or URL.
fwResult uiFavoriteDialog::SaveBookmark(int overwriteTitle, int overwriteAddress) {
  const bool replacing = overwriteTitle || overwriteAddress;
  const int32_t edited = replacing && m_mode == UI_FORM_EDIT_BOOKMARK ? m_itemIndex : -1;
  const int32_t index = ui_Favorites_SaveBookmark(m_folder, FieldText(m_titleField), FieldText(m_addressField),
                                                  edited, overwriteTitle != 0, overwriteAddress != 0);
  // Only an index of 1 or more counts as saved; 0 and negative values are both failures.
  if (index < 1) {
    // The folder is as it was; the form keeps its input.
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_OK, EV_INVALID_INPUT_POPUP_DONE);
    return kNotSaved;
  }
  // After a replacing save the old index is dropped, so ItemIndex() answers -1 and the result is
  // found through SavedIndex().
  if (edited >= 0) m_itemIndex = -1;
  m_savedIndex = index;
  uiWindow::PostEvent(this, EV_FORM_OK, this, index);
  return kSaved;
}

// Answers 1 for a usable name, the reverse of ValidateBookmark, where 0 means go on. A folder
// being edited is checked within its own parent and passes its own index along; a new one is
// checked within m_folder with -1.
int uiFavoriteDialog::CheckFolderName(const char* name) {
  const int32_t parent = m_mode == UI_FORM_EDIT_FOLDER ? ui_PageStorage_GetParentIndex(m_itemIndex) : m_folder;
  const int32_t edited = m_mode == UI_FORM_EDIT_FOLDER ? m_itemIndex : -1;
  switch (ui_Favorites_CheckFolderName(parent, name, edited)) {
    case uiFolderNameCheck::kOk: return 1;
    case uiFolderNameCheck::kEmpty:
      ShowText(UI_TEXT_TITLE_EMPTY, "Title is empty.", UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE);
      return 0;
    case uiFolderNameCheck::kReserved:
    case uiFolderNameCheck::kInUse:
      ShowText(UI_TEXT_TITLE_IN_USE, "This title is already in use.", UI_MSGBOX_OK, EV_TITLE_IN_USE_ANSWER);
      return 0;
  }
  return 0;
}

// Creates the folder named in the name field under m_folder, then lists the folder names again so
// that m_items includes it. A negative index from the storage means nothing was created, and the
// list is left as it was.
int uiFavoriteDialog::CreateFolder() {
  const fwString name = FieldText(m_nameField);
  if (!CheckFolderName(name)) return 0;
  // The stored name is trimmed: " News " becomes "News".
  if (ui_PageStorage_CreateFolder(m_folder, ui_Favorites_Trim(name)) < 0) {
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, EV_LIMIT_POPUP_DONE);
    return 0;
  }
  ResetItems();
  return 1;
}

// The new title is written first and the change is announced afterwards for the parent folder. On
// either failure the announcement is skipped and a notice has already been shown. The flag is not
// read.
fwResult uiFavoriteDialog::SaveFolder(int) {
  const fwString name = FieldText(m_nameField);
  if (!CheckFolderName(name)) return FW_FAIL;
  if (ui_PageStorage_SetTitle(m_itemIndex, ui_Favorites_Trim(name)) != PAGE_OK) {
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_OK, EV_INVALID_INPUT_POPUP_DONE);
    return FW_FAIL;
  }
  ui_Favorites_NotifyChanged(ui_PageStorage_GetParentIndex(m_itemIndex));
  return FW_OK;
}

// Rebuilds m_items with "No Folder" first, followed by the folders the query finds. The answer
// becomes 1 once the query has run, even with no results, so a list holding only "No Folder" is
// still a success. A failure on the way leaves 3 and the first row in place.
int uiFavoriteDialog::ResetItems() {
  uiMessagePopup::ResetItems();
  if (!m_items) return 3;
  m_items->AddTail(new (std::nothrow) fwString(uiAppContext::Text(UI_TEXT_FOLDER_NO_FOLDER, "No Folder")));
  uiPageQuery* query = ui_PageStorage_CreateQuery();
  if (!query) return 3;
  int answer = 3;
  if (ui_PageStorage_SetQuery(query, 1, 0, 2, "") == PAGE_OK) {
    if (uiPageQueryResult* result = ui_PageStorage_RunQuery(query)) {
      answer = 1;
      const int32_t count = ui_PageStorage_GetResultCount(result);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t index = ui_PageStorage_GetResultIndex(result, i);
        // The query can return other kinds of item; only folders belong in the list.
        if (ui_PageStorage_GetItemType(index) != PAGEITEM_TYPE_BOX) continue;
        // The zeroed extra element keeps the title terminated even when all 256 characters are
        // used.
        char title[kTitleMax + 1] = {};
        ui_PageStorage_GetTitle(index, kTitleMax, title);
        if (auto* text = new (std::nothrow) fwString(title)) {
          // The list owns the string once AddTail takes it; if it is refused, it is still ours to
          // delete.
          if (!m_items->AddTail(text)) delete text;
        }
      }
    }
  }
  // Reached whether or not the query could be set or run, so the query is released on each of
  // these paths.
  ui_PageStorage_ReleaseQuery(query);
  return answer;
}

// Decides by event id and sender whether OnDialogEvent handles the event here. Anything else goes
// to the base, so an EV_FORM_OK from another window does not close this dialog.
fwResult uiFavoriteDialog::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  // The null test matters: without it an event with no window would match a panel that does not
  // exist.
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  bool pass = false;
  switch (event.Id()) {
    case EV_POPUP_ANSWER: pass = event.Window() && event.Window() == m_box; break;
    case EV_FORM_OK:
    case UIEV_CHILD_DESTROYED: pass = fromSelf; break;
    case EV_UI_REFRESH:
    case UIEV_COMMAND_KEY: pass = fromSelf || fromPanel; break;
    case EV_KEY_DOWN:
    case EV_CHAR: pass = fromPanel; break;
    default: break;
  }
  if (pass) return OnDialogEvent(event);
  return uiMessagePopup::OnEvent(event);
}

fwResult uiFavoriteDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_POPUP_ANSWER:
      // An information notice has closed. The dialog ends through the same EV_FORM_OK step as a
      // direct save, with the index saved earlier.
      if (event.Code() == EV_INFO_POPUP_DONE) {
        uiWindow::PostEvent(this, EV_FORM_OK, this, m_savedIndex);
        return UI_HANDLED_SUCCESS;
      }
      break;
    case EV_FORM_OK:
      // The owner's event is posted before Destroy takes the windows down. The cast through
      // intptr_t extends the sign, so -1 is still -1 when read back from a wider word.
      PostToOwner(EV_FORM_OK, uintptr_t(intptr_t(m_savedIndex)));
      if (uiMainFrame* frame = uiMainFrame::Current()) frame->SetViewMode(1);
      Destroy();
      return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      if (event.Key() == KC_DELETE) {
        // Delete closes the dialog only when no field is being edited. The fields looked at depend
        // on the mode: title and address for a bookmark, otherwise the name. The key counts as
        // handled in both cases.
        const bool editing = IsBookmarkMode()
                                 ? (m_titleField && m_titleField->IsEditing()) ||
                                       (m_addressField && m_addressField->IsEditing())
                                 : m_nameField && m_nameField->IsEditing();
        if (!editing) OnCommand(UI_FORM_COMMAND_CLOSE);
        return UI_HANDLED_SUCCESS;
      }
      if (event.Key() == KC_SOFT_LEFT || event.Key() == KC_SOFT_RIGHT) {
        int32_t command = 0;
        // The left key stands for bar position 0 and the right key for 2. In add mode, for
        // example, the left key leads to UI_FORM_COMMAND_ADD. A position without a command does
        // nothing, but the key is still consumed.
        if (CommandOfBarItem(event.Key() == KC_SOFT_LEFT ? 0 : 2, &command)) OnCommand(command);
        return UI_HANDLED_SUCCESS;
      }
      return UI_NOT_HANDLED;
    case EV_CHAR:
      if ((event.Key() == KC_LEFT || event.Key() == KC_RIGHT) && m_panel) {
        // Left and right go to the active control, whose own answer is passed back.
        if (uiWindow* control = m_panel->GetActiveControl()) return control->OnChar(event.Key());
      }
      return UI_NOT_HANDLED;
    case UIEV_CHILD_DESTROYED: {
      uiMainFrame* frame = uiMainFrame::Current();
      // Only the frame's keyboard clears the open flag. The event then goes on to the base handler
      // as well.
      if (frame && event.Source() && event.Subject<uiKeyboardPanel>() == frame->FrameKeyboard()) m_keyboardOpen = 0;
      break;
    }
    default: break;
  }
  return uiMessagePopup::OnDialogEvent(event);
}

// The new rectangle, content size and soft keys are in place before the base handlers run.
void uiFavoriteDialog::OnLayoutChanged(uint32_t value) {
  const fwRect rect = ui_LayoutRect(kRectDialog);
  SetRect(&rect, 1);
  SetContentSize(rect.Width(), rect.Height());
  OnActivate();
  uiMessagePopup::OnLayoutChanged(value);
  uiDialog::OnLayoutChanged(value);
}
