// The feed folder name form (see uiFeedFolderNameScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFeedFolderNameScreen.h"

#include <cstdio>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Takes a folder name from the user, checks it and creates or renames a folder directly under the
// feed root. Create chooses between the two by the folder index and fills the name field. The Save
// command runs Finish, which calls Validate first and Save only for a new folder that passed,
// since Validate stores a rename itself. Outcomes are shown in popups whose answer event decides
// the next step: the one for an added folder leads to EV_FORM_OK, which ends the form.
constexpr fwResult kSaved = UI_HANDLED_SUCCESS;
constexpr fwResult kNotSaved = UI_HANDLED;
// The names no feed folder may take: "History", "Scrap", "Favorites", "RSS".
constexpr uint32_t kReservedTexts[] = {71, 504, 505, 65};
constexpr const char* kReservedFallbacks[] = {"History", "Scrap", "Favorites", "RSS"};

fwString Lower(const char* text) {
  // A null text is treated as an empty one, and the caller's text is not changed because the
  // lowering works on a copy.
  fwString lower = text ? text : "";
  lower.MakeLower();
  return lower;
}

bool SameName(const char* a, const char* b) { return Lower(a) == Lower(b); }

// A folder under the feed root, other than `excluded`, with the name.
bool FolderNamed(const char* name, int32_t excluded) {
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(PAGE_RSSFEED_INDEX, i);
    // Feeds lying directly under the root are passed over, so a folder may share its name with a
    // feed. A rename passes its own folder as `excluded`; a new folder passes -1.
    if (child == excluded || ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOX) continue;
    if (SameName(ui_FeedItemTitle(child).GetString(), name)) return true;
  }
  return false;
}

int32_t FolderCount() {
  int32_t folders = 0;
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    // Only folders count towards kMaxFolders, not the feeds beside them.
    if (ui_PageStorage_GetItemType(ui_PageStorage_GetChildIndex(PAGE_RSSFEED_INDEX, i)) == PAGEITEM_TYPE_BOX) {
      ++folders;
    }
  }
  return folders;
}

}  // namespace

uiFeedFolderNameScreen::uiFeedFolderNameScreen() = default;

uiFeedFolderNameScreen::~uiFeedFolderNameScreen() { uiFeedFolderNameScreen::Destroy(); }

void uiFeedFolderNameScreen::Destroy() { uiListScreenBase::Destroy(); }

int uiFeedFolderNameScreen::Create(uiWindow* parent, int32_t folder) {
  m_folderIndex = folder;
  // An index of -1 asks for a new folder; other values are taken as the folder to rename.
  const bool rename = folder != -1;
  const char* title = rename ? uiAppContext::Text(kTextEditFolder, "Edit Folder")
                             : uiAppContext::Text(kTextNewFolder, "New Folder");
  if (!uiListScreenBase::Create(parent, title, rename ? 1 : 0)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  m_newFolderMode = rename ? 0 : 1;
  // A rename starts from the folder's present title, a new folder from a default name that the
  // scan found free.
  const fwString text = rename ? ui_FeedItemTitle(folder) : MakeDefaultName();
  if (m_nameField) m_nameField->SetText(text.GetString());
  return 1;
}

// Tries the plain base name first and then adds 1, 2 and so on. With folders "New Folder" and "New
// Folder1" present, the first match gives "New Folder1", the second gives "New Folder2", and a
// last scan without a match returns it.
fwString uiFeedFolderNameScreen::MakeDefaultName() {
  const char* base = uiAppContext::Text(kTextNewFolder, "New Folder");
  fwString candidate = base;
  int32_t number = 0;
  int32_t looked = 0;
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_RSSFEED_INDEX);
  // `looked` is not set back when the scan restarts, so it limits the work over all rounds
  // together. When it runs out, the last candidate is returned without a full scan; Validate still
  // checks the name on saving.
  for (int32_t i = 0; i < count && looked < kDefaultNameScan; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(PAGE_RSSFEED_INDEX, i);
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOX) continue;
    ++looked;
    if (!(ui_FeedItemTitle(child) == candidate)) continue;
    // Taken: the next number, and the scan starts again.
    char text[UI_FEED_TITLE_MAX + 16];
    // The number follows the base without a space. The size passed to snprintf cuts a long base
    // short instead of writing past the buffer.
    std::snprintf(text, sizeof text, "%s%d", base, int(++number));
    candidate = text;
    // The loop's increment turns this into 0, so the new candidate is compared with the folders
    // already passed as well.
    i = -1;
  }
  return candidate;
}

fwString uiFeedFolderNameScreen::Name() const { return ui_TrimFormText(NameText().GetString()); }

// ------------------------------------------------------------ saving

int uiFeedFolderNameScreen::Validate() {
  // The checks run from cheap to final: empty, reserved, in use, then the write of a rename or the
  // folder limit. Each refusal shows its own popup, so callers need not report it again.
  const fwString name = Name();
  if (name.IsEmpty()) {
    ShowPopup(uiAppContext::Text(kTextTitleEmpty, "Title is empty."), UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
    return UI_FOLDERNAME_EMPTY;
  }
  for (size_t i = 0; i < sizeof kReservedTexts / sizeof kReservedTexts[0]; ++i) {
    // The reserved names are compared in the current language and without regard to letter case,
    // so "rss" is refused like "RSS".
    if (SameName(name.GetString(), uiAppContext::Text(kReservedTexts[i], kReservedFallbacks[i]))) {
      ShowPopup(uiAppContext::Text(kTextReserved, "This Title can't use."), UI_MSGBOX_OK,
                EV_INVALID_INPUT_POPUP_DONE, 0);
      return UI_FOLDERNAME_RESERVED;
    }
  }
  const char* inUse = uiAppContext::Text(kTextInUse, "This title is already in use.");
  const bool rename = !m_newFolderMode;
  if (FolderNamed(name.GetString(), rename ? m_folderIndex : -1)) {
    ShowPopup(inUse, UI_MSGBOX_OK, EV_FOLDER_EXISTS_POPUP_DONE, 0);
    return UI_FOLDERNAME_IN_USE;
  }
  if (rename) {
    if (SameName(ui_FeedItemTitle(m_folderIndex).GetString(), name.GetString())) {
      ShowPopup(inUse, UI_MSGBOX_OK, EV_FOLDER_EXISTS_POPUP_DONE, 0);
      return UI_FOLDERNAME_IN_USE;
    }
    // The rename is written here, inside the check, and answered with UI_FOLDERNAME_RENAMED.
    // UI_FOLDERNAME_VALID is therefore only returned for a new folder that still has to be
    // created.
    if (ui_PageStorage_SetTitle(m_folderIndex, name.GetString()) != PAGE_OK) {
      ShowPopup(uiAppContext::Text(kTextFailedToSave, "Failed to Save!"), UI_MSGBOX_OK,
                EV_INVALID_INPUT_POPUP_DONE, 0);
      return UI_FOLDERNAME_NOT_SAVED;
    }
    m_resultIndex = m_folderIndex;
    return UI_FOLDERNAME_RENAMED;
  }
  // Only new folders meet the limit: with 9 folders a tenth is allowed, with 10 the next is
  // refused. A rename has returned before this point.
  if (FolderCount() >= kMaxFolders) {
    ShowPopup(uiAppContext::Text(kTextFolderLimit, "Can't Add Folder no more!"), UI_MSGBOX_OK,
              EV_LIMIT_POPUP_DONE, 0);
    return UI_FOLDERNAME_LIMIT;
  }
  return UI_FOLDERNAME_VALID;
}

// The overwrite argument is ignored. When called from Finish or Submit this creates a folder,
// because Validate does not answer UI_FOLDERNAME_VALID for a rename.
fwResult uiFeedFolderNameScreen::Save(int) {
  const fwString name = Name();
  if (!m_newFolderMode) {
    if (ui_PageStorage_SetTitle(m_folderIndex, name.GetString()) != PAGE_OK) return kNotSaved;
    m_resultIndex = m_folderIndex;
    return kSaved;
  }
  const int32_t created = ui_PageStorage_CreateFolder(PAGE_RSSFEED_INDEX, name.GetString());
  // A negative index means that no folder was made; the members keep their values then.
  if (created < 0) return kNotSaved;
  m_folderIndex = created;
  m_resultIndex = created;
  return kSaved;
}

fwResult uiFeedFolderNameScreen::Submit() {
  return Validate() == UI_FOLDERNAME_VALID ? Save(0) : kNotSaved;
}

void uiFeedFolderNameScreen::Finish() {
  switch (Validate()) {
    case UI_FOLDERNAME_VALID:
      if (fw_Succeeded(Save(0))) {
        ShowPopup(uiAppContext::Text(kTextFolderAdded, "Folder Added."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE,
                  UI_MSGBOX_DEFAULT_TIMEOUT_MS);
      } else {
        // Nothing was stored: the form stays with the name.
        ShowPopup(uiAppContext::Text(kTextFailedToSave, "Failed to Save!"), UI_MSGBOX_OK,
                  EV_INVALID_INPUT_POPUP_DONE, 0);
      }
      break;
    case UI_FOLDERNAME_RENAMED: Destroy(); break;
    // Validate has already shown the reason, and the form stays open.
    default: break;
  }
}

void uiFeedFolderNameScreen::Reset() {
  m_newFolderMode = 1;
  m_folderIndex = -1;
}

// ------------------------------------------------------------ commands and events

void uiFeedFolderNameScreen::OnActivate() {
  // The middle item has command 0, which OnKeyDown takes as an empty place.
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandSave, 17, "Save"), ui_CommandItem(0, 0, ""),
                       ui_CommandItem(UI_COMMAND_CLOSE_BACK, 4, "Cancel"));
}

fwResult uiFeedFolderNameScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    Finish();
    return UI_HANDLED_SUCCESS;
  }
  return uiListScreenBase::OnCommand(commandId);
}

fwResult uiFeedFolderNameScreen::OnKeyDown(uint32_t key) {
  int32_t position = -1;
  // The three keys stand for the left, middle and right items of the command bar, so they follow
  // whatever commands the bar holds at the time.
  if (key == KC_SOFT_LEFT) position = 0;
  else if (key == KC_OK) position = 1;
  else if (key == KC_SOFT_RIGHT) position = 2;
  if (position >= 0) {
    int32_t command = 0;
    if (CommandOfBarItem(position, &command) && command != 0) OnCommand(command);
    return UI_HANDLED_SUCCESS;
  }
  if (key == KC_DELETE) {
    // While the name is being edited the key does not close the form, but it is reported as
    // handled in both cases.
    if (!m_nameField || !m_nameField->IsEditing()) Destroy();
    return UI_HANDLED_SUCCESS;
  }
  return UI_NOT_HANDLED;
}

fwResult uiFeedFolderNameScreen::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  bool mine = false;
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED:
    case EV_FORM_OK: mine = fromSelf; break;
    case EV_KEY_DOWN:
    case EV_CHAR:
    case EV_KEY_UP: mine = fromPanel; break;
    case EV_POPUP_ANSWER: mine = fromSelf || (event.Window() && event.Window() == m_popup); break;
    default: break;
  }
  // Events not claimed above go straight to uiDialog, past uiListScreenBase.
  return mine ? OnDialogEvent(event) : uiDialog::OnEvent(event);
}

fwResult uiFeedFolderNameScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_FORM_OK:
      ui_FinishForm(this, 0);
      return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN: return OnKeyDown(event.Key());
    case EV_CHAR:
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) return ui_FormCaretKey(this, event.Key(), event.SecondWord());
      break;
    case EV_POPUP_ANSWER:
      if (event.Code() == EV_INFO_POPUP_DONE) {
        ui_EndFormPopup(&m_popup);
        // Posted rather than finished on the spot, so the form ends in a later event, after this
        // popup's handler has returned.
        uiWindow::PostEvent(this, EV_FORM_OK, this, m_resultIndex);
        return UI_DONE;
      }
      if (event.Code() == EV_FOLDER_EXISTS_POPUP_DONE) {
        ui_EndFormPopup(&m_popup);
        Reset();
        return UI_DONE;
      }
      break;
    default: break;
  }
  return uiListScreenBase::OnDialogEvent(event);
}
