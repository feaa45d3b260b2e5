// The add-favorite screen (see uiFavoriteEditScreen.h).
#include "ui/screens/uiFavoriteEditScreen.h"

#include <cstdio>
#include <new>
#include <vector>

#include "framework/fwObject.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFavoritesGridDialog.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"

namespace {

// Text ids; each is looked up together with an English fallback.
constexpr uint32_t kTextFailed = 343;
constexpr uint32_t kTextNewFolder = 479;
constexpr uint32_t kTextCancel = 4;

// The current frame may be null, so callers test it before use.
uiMainFrame* MainFrame() { return uiMainFrame::Current(); }

}  // namespace

const uiScreenMaker uiFavoriteEditScreen::kMaker = {&uiFavoriteEditScreen::Make, nullptr};

// Puts the new object in *out before Create runs. After a failed Create the caller therefore gets
// 0 but still holds the screen; *out is null only when the allocation failed. The title is set
// last because the title field is one of the controls Create builds.
int uiFavoriteEditScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  auto* screen = new (std::nothrow) uiFavoriteEditScreen();
  *out = screen;
  if (!screen || !screen->Create(request->parent, int32_t(request->values[0]))) return 0;
  if (screen->m_titleField) screen->m_titleField->SetText(request->title ? request->title : "");
  return 1;
}

uiFavoriteEditScreen::uiFavoriteEditScreen() = default;
// Also covers a screen deleted without Destroy. After a Destroy the bar no longer names this
// screen as owner, so the second call changes nothing.
uiFavoriteEditScreen::~uiFavoriteEditScreen() { GiveBackCommandBar(); }

// Creates the frame, its controls and the panel listener, and takes the soft keys last, so a
// failed frame leaves the page's command bar as it was. The parent is kept in m_mainFrame, which
// receives EV_FORM_OK when a bookmark has been saved.
int uiFavoriteEditScreen::Create(uiWindow* parent, int32_t) {
  m_editedIndex = -1;
  m_mainFrame = parent;
  const fwRect rect = ui_LayoutRect(kLayoutScreen);
  if (!uiFrame::Create(parent, &rect, 0, kStyle)) return 0;
  BuildControls();
  if (m_panel) m_panel->AddListener(this);
  // The soft keys while the screen is up: a new folder and Cancel.
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandNewFolder, kTextNewFolder, "New Folder"),
                         ui_CommandItem(0, 0, ""), ui_CommandItem(UI_COMMAND_CLOSE, kTextCancel, "Cancel"));
  return 1;
}

// The soft keys are given back before the base takes the windows down.
void uiFavoriteEditScreen::Destroy() {
  GiveBackCommandBar();
  uiBookmarkForm::Destroy();
}

void uiFavoriteEditScreen::GiveBackCommandBar() {
  // The page's commands come back to the bar the screen labelled.
  uiMainFrame* frame = MainFrame();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  // If another owner has taken the bar since, its labels must stay, so only a bar still owned by
  // this screen is reset.
  if (!bar || bar->owner != this) return;
  bar->owner = nullptr;
  // Only a browser view sets its commands up again; with another kind of view active the owner is
  // just cleared.
  if (auto* view = dynamic_cast<uiBrowser*>(frame->ActiveView())) view->SetupCommandBar();
}

// ------------------------------------------------------------ folders

void uiFavoriteEditScreen::FillFolderChoice() {
  uiBookmarkForm::FillFolderChoice();
  if (m_folderChoice) m_folderChoice->ClearItems();
  const char* noFolder = uiAppContext::Text(UI_TEXT_FOLDER_NO_FOLDER, "No Folder");
  AddFolderName(noFolder);
  if (m_folderChoice) m_folderChoice->SelectItem(0);
  std::vector<int32_t> listed;
  ui_Favorites_Listing(&listed);
  for (int32_t index : listed) {
    if (ui_PageStorage_GetItemType(index) == PAGEITEM_TYPE_BOX) {
      // TargetFolder compares against the same ItemTitle text; changing how titles are made here
      // alone would break that match.
      AddFolderName(uiFavoritesGridDialog::ItemTitle(index).GetString());
    }
  }
}

// Turns the shown entry back into a folder index by title, since the choice holds only text.
// Position 0 or no selection gives the root. With "News" selected, the children of the root are
// walked and the first folder titled "News" is returned; a bookmark of that name is passed over.
// If the folder has gone meanwhile, the answer is -1 and Save refuses to write.
int32_t uiFavoriteEditScreen::TargetFolder() const {
  if (!m_folderChoice || m_folderChoice->Current() <= 0) return PAGE_BOOKMARK_INDEX;
  const char* text = m_folderChoice->ItemText(m_folderChoice->Current());
  const fwString wanted(text ? text : "");
  const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t child = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
    if (ui_PageStorage_GetItemType(child) != PAGEITEM_TYPE_BOX) continue;
    if (uiFavoritesGridDialog::ItemTitle(child) == wanted) return child;
  }
  return -1;
}

void uiFavoriteEditScreen::SelectFolder(const char* text) {
  if (!m_folderChoice) return;
  const int32_t found = m_folderChoice->FindItem(text ? text : "");
  // A text that is not found selects entry 0, so the choice falls back to "No Folder".
  m_folderChoice->SelectItem(found > 0 ? found : 0);
  m_folderChoice->Redraw();
}

// Replaces any folder popup already open with a new one on the panel, marking the current choice.
// The popup becomes m_folderPopup only once it has opened; before that, a failure has to destroy
// and delete it here.
void uiFavoriteEditScreen::OpenFolderPopup() {
  CloseFolderPopup();
  if (!m_panel) return;
  auto* popup = new (std::nothrow) uiFolderSelectPopup();
  if (!popup) return;
  // Position 0 is passed as kTopLevel and not by its visible text, so the root is marked by its
  // own value.
  const bool top = !m_folderChoice || m_folderChoice->Current() <= 0;
  const fwString current(top ? uiFolderSelectPopup::kTopLevel
                             : (m_folderChoice->ItemText(m_folderChoice->Current())
                                    ? m_folderChoice->ItemText(m_folderChoice->Current())
                                    : ""));
  if (!popup->Open(m_panel, current.GetString(), &m_folderNames)) {
    popup->Destroy();
    delete popup;
    return;
  }
  m_folderPopup = popup;
  popup->AddListener(this);
  popup->Show(1, 1, 1);
  // The popup holds its own copies; the choice is filled again under it.
  const int32_t shown = m_folderChoice ? m_folderChoice->Current() : 0;
  FillFolderChoice();
  if (m_folderChoice) m_folderChoice->SelectItem(shown);
}

// Opens the keyboard with a suggested folder name. A nonzero reusePending brings back a name that
// was refused as already in use, so the user can correct it; otherwise, or when no text is
// pending, a fresh name is proposed.
void uiFavoriteEditScreen::NewFolder(int reusePending) {
  const fwString name = reusePending && !m_pendingText.IsEmpty() ? m_pendingText : ui_Favorites_NewFolderName();
  // Tells OnTextInput that the next text names a folder and is not the page title.
  m_newFolderInput = 1;
  m_pendingValid = 0;
  uiMainFrame* frame = MainFrame();
  if (!frame) return;
  // The request and the name it points to are locals, so the event is dispatched at once; a posted
  // event would find them gone.
  uiKeyboardRequest request = {0, nullptr, 0, this, name.GetString(), kKeyboardMode, kKeyboardMax};
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}

// ------------------------------------------------------------ checks and saving

fwString uiFavoriteEditScreen::EnteredTitle() const { return ui_Favorites_Trim(ui_FormFieldText(m_titleField)); }

// Without an active browser the URL stays empty, which the bookmark check has its own result for.
fwString uiFavoriteEditScreen::PageUrl() {
  fwString url;
  if (uiBrowser* view = ui_ActiveBrowser()) view->GetUrl(&url);
  return ui_Favorites_Trim(url.GetString());
}

// Checks the title, URL and folder as they are now, and shows the notice for any result but kOk. A
// title and a URL in use share one code and one answer event, because a single Save replaces in
// both cases.
int uiFavoriteEditScreen::Validate() {
  const fwString title = EnteredTitle();
  const fwString url = PageUrl();
  switch (ui_Favorites_CheckBookmark(TargetFolder(), title.GetString(), url.GetString(), m_editedIndex, true)) {
    case uiBookmarkCheck::kOk: return 0;
    case uiBookmarkCheck::kEmptyTitle:
      ShowMessage(uiAppContext::Text(UI_TEXT_TITLE_EMPTY, "Title is empty."), UI_MSGBOX_OK, EV_ERROR_POPUP_DONE);
      return 1;
    case uiBookmarkCheck::kEmptyUrl:
      ShowMessage(uiAppContext::Text(UI_TEXT_URL_EMPTY, "URL is empty."), UI_MSGBOX_OK, EV_ERROR_POPUP_DONE);
      return 1;
    case uiBookmarkCheck::kTitleInUse:
      ShowMessage(uiAppContext::Text(UI_TEXT_TITLE_IN_USE_OVERWRITE, "This title is already in use.\nOverwrite?"),
                  UI_MSGBOX_YES_NO, EV_TITLE_IN_USE_ANSWER);
      return 3;
    case uiBookmarkCheck::kUrlInUse:
      ShowMessage(uiAppContext::Text(UI_TEXT_URL_IN_USE_OVERWRITE, "This url is already in use.\nOverwrite?"),
                  UI_MSGBOX_YES_NO, EV_TITLE_IN_USE_ANSWER);
      return 3;
    case uiBookmarkCheck::kFull: {
      char text[96];
      // The buffer size bounds the text; a longer message would be cut, not overrun.
      std::snprintf(text, sizeof text, UI_FAVORITES_FULL_FORMAT, UI_FAVORITES_LIMIT);
      ShowMessage(text, UI_MSGBOX_OK, EV_LIMIT_POPUP_DONE);
      return 2;
    }
  }
  return 1;
}

// Adds the bookmark, replacing one in the way without asking, so Validate must have come first and
// the user must have agreed to any overwrite. The argument is not read: Save(0) and Save(1) do the
// same. Folder, title and URL are read again here, not carried over from the check.
fwResult uiFavoriteEditScreen::Save(int) {
  const int32_t folder = TargetFolder();
  if (folder < 0) return UI_HANDLED;
  const fwString title = EnteredTitle();
  const int32_t index = ui_Favorites_AddReplacing(folder, title.GetString(), PageUrl().GetString());
  if (index < 1) return UI_HANDLED;
  IBase* snapshot = nullptr;
  if (uiBrowser* view = ui_ActiveBrowser()) {
    // The thumbnail is optional: if the capture fails, the bookmark is still saved.
    if (view->CaptureSnapshot(&snapshot) == 1 && snapshot) ui_PageStorage_SaveThumbnail(index, snapshot);
  }
  // The capture hands over a reference, which is released here whether or not the thumbnail was
  // stored.
  if (snapshot) snapshot->Release();
  // HandleEvent sends this index on once the notice has closed.
  m_savedIndex = index;
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ buttons and events

void uiFavoriteEditScreen::FailSave() {
  ShowMessage(uiAppContext::Text(kTextFailed, "Failed to Save!"), UI_MSGBOX_OK, EV_LIMIT_POPUP_DONE);
}

void uiFavoriteEditScreen::Close() {
  if (uiMainFrame* frame = MainFrame()) frame->SetViewMode(1);
  Destroy();
}

// For Add, the order is check, save, notice. The screen is not closed here: when the timed notice
// ends, EV_INFO_POPUP_DONE posts EV_FORM_OK, and that reports the index and closes the screen.
void uiFavoriteEditScreen::OnButton(uiWindow* button) {
  if (button == m_addButton) {
    // Validate has already shown the reason or the overwrite question, and the answer continues in
    // HandleEvent.
    if (Validate() != 0) return;
    if (!fw_Succeeded(Save(0))) {
      FailSave();
      return;
    }
    ShowMessage(uiAppContext::Text(UI_TEXT_ADDED_TO_FAVORITES, "Added to favorites"), UI_MSGBOX_TIMED,
                EV_INFO_POPUP_DONE);
  } else if (button == m_cancelButton) {
    Close();
  } else if (button == m_folderChoice) {
    OpenFolderPopup();
  }
}

// Takes the text from the keyboard, either as the page title or, with m_newFolderInput set, as the
// name of a new folder. Blank text is refused in both cases, and the title field then keeps what
// it had.
void uiFavoriteEditScreen::OnTextInput(const char* text) {
  uiMainFrame* frame = MainFrame();
  if (frame) frame->HideUrlInput();
  m_pendingText = "";
  const fwString entered = ui_Favorites_Trim(text);
  if (!m_newFolderInput) {
    if (entered.IsEmpty()) {
      ShowMessage(uiAppContext::Text(UI_TEXT_TITLE_EMPTY, "Title is empty."), UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE);
    } else if (m_titleField) {
      // The field gets the text as typed; EnteredTitle trims it when it is checked or saved.
      m_titleField->SetText(text);
    }
    return;
  }
  switch (ui_Favorites_CheckFolderName(PAGE_BOOKMARK_INDEX, entered.GetString(), -1)) {
    case uiFolderNameCheck::kOk: break;
    case uiFolderNameCheck::kEmpty:
      ShowMessage(uiAppContext::Text(UI_TEXT_TITLE_EMPTY, "Title is empty."), UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE);
      return;
    default:
      // The refused name is kept as typed. When the notice is answered, NewFolder(1) opens the
      // keyboard with it again.
      m_pendingText = text ? text : "";
      m_pendingValid = 1;
      ShowMessage(uiAppContext::Text(UI_TEXT_TITLE_IN_USE, "This title is already in use."), UI_MSGBOX_OK,
                  EV_FOLDER_EXISTS_POPUP_DONE);
      return;
  }
  if (ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, entered.GetString()) < 0) {
    // With 0 as its answer code, the box is simply closed by HandleEvent and nothing else follows.
    ShowMessage(uiAppContext::Text(kTextFailed, "Failed to Save!"), UI_MSGBOX_OK, 0);
    return;
  }
  // The choice must be filled first, or SelectFolder would not find the new name and would fall
  // back to entry 0.
  FillFolderChoice();
  m_newFolderInput = 0;
  SelectFolder(entered.GetString());
}

// Handles the two soft keys whatever their sender, then lets HandleEvent have only the listed
// events from the expected window. Everything else goes to the base form.
fwResult uiFavoriteEditScreen::OnEvent(const uiEvent& event) {
  // The bar's soft keys.
  if (event.Id() == UIEV_COMMAND_KEY) {
    if (event.SignedCode() == kCommandNewFolder) {
      NewFolder(0);
      return UI_HANDLED_SUCCESS;
    }
    if (event.SignedCode() == UI_COMMAND_CLOSE) {
      Close();
      return UI_HANDLED_SUCCESS;
    }
  }
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  bool mine = false;
  switch (event.Id()) {
    case EV_FORM_OK: mine = event.Window() == this; break;
    case EV_POPUP_ANSWER: mine = event.Window() && event.Window() == m_box; break;
    case EV_KEY_DOWN:
    case UIEV_CHILD_DESTROYED:
    case UIEV_FOCUSED:
    case EV_UI_REFRESH: mine = fromPanel; break;
    case EV_TEXT_INPUT_DONE: {
      uiMainFrame* frame = MainFrame();
      // Typed text may arrive from this screen or from the frame's input keyboard, which is not a
      // child of the panel.
      mine = event.Window() == this || (frame && event.Window() && event.Window() == frame->InputKeyboard());
      break;
    }
    default: break;
  }
  if (mine) return HandleEvent(event);
  return uiBookmarkForm::OnEvent(event);
}

fwResult uiFavoriteEditScreen::HandleEvent(const uiEvent& event) {
  uiMainFrame* frame = MainFrame();
  switch (event.Id()) {
    case EV_POPUP_ANSWER:
      // An answered box is done with; the answer may show the next one.
      CloseMessage();
      switch (event.Code()) {
        case EV_INFO_POPUP_DONE:
          // Posted to the screen itself, so reporting and closing happen in a later step than the
          // box's answer.
          PostEvent(this, EV_FORM_OK, this, m_savedIndex);
          return UI_HANDLED_SUCCESS;
        case EV_FOLDER_EXISTS_POPUP_DONE: NewFolder(1); return UI_HANDLED_SUCCESS;
        case EV_ERROR_POPUP_DONE: {
          Show(1, 1, 1);
          // The keyboard starts empty; the field keeps its text.
          const fwString kept = ui_FormFieldText(m_titleField);
          if (m_titleField && !ui_MainFrame::InputByte()) {
            m_titleField->SetText("");
            m_titleField->RequestKeyboard();
            m_titleField->SetText(kept.GetString());
          }
          return UI_HANDLED_SUCCESS;
        }
        case EV_LIMIT_POPUP_DONE:
          Show(0, 0, 1);
          Close();
          return UI_HANDLED_SUCCESS;
        // Serves both overwrite questions. The first answer saves over the existing bookmark; any
        // other leaves it alone and returns to the title field so that the title can be changed.
        case EV_TITLE_IN_USE_ANSWER:
          if (event.Value() == UI_ANSWER_FIRST) {
            if (!fw_Succeeded(Save(1))) {
              FailSave();
              return UI_HANDLED_SUCCESS;
            }
            // The notice stays until it closes; the screen ends with it
            // (EV_INFO_POPUP_DONE), as after Add.
            ShowMessage(uiAppContext::Text(UI_TEXT_SAVED, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
          } else {
            if (m_panel && m_titleField) m_panel->SetActiveControl(m_titleField);
            if (m_titleField && ui_MainFrame::InputByte()) m_titleField->SetActive(1);
          }
          return UI_HANDLED_SUCCESS;
        default: return UI_HANDLED_SUCCESS;
      }
    case EV_FORM_OK:
      // The main frame is told before Close destroys the windows; event.Index() is the saved index
      // posted after the notice.
      if (m_mainFrame) PostEvent(m_mainFrame, EV_FORM_OK, this, event.Index());
      Close();
      return UI_HANDLED_SUCCESS;
    case EV_KEY_DOWN:
      // Delete closes the screen only while the title is not being edited. Otherwise it falls
      // through and is reported as not handled.
      if (event.Key() == KC_DELETE && !(m_titleField && m_titleField->IsEditing())) {
        Close();
        return UI_HANDLED_SUCCESS;
      }
      // The left soft key names a new folder.
      if (event.Key() == KC_SOFT_LEFT) {
        NewFolder(0);
        return UI_HANDLED_SUCCESS;
      }
      return UI_NOT_HANDLED;
    case UIEV_CHILD_DESTROYED:
      // Compares the destroyed window with each one tracked here, so that no pointer to it is
      // kept. When the keyboard has gone, folder naming ends too, and the next text counts as a
      // title again.
      if (m_folderPopup && event.Source() == m_folderPopup) {
        CloseFolderPopup();
      } else if (m_box && event.Source() == m_box) {
        CloseMessage();
      } else if (frame && event.Source() && event.Source() == frame->InputKeyboard()) {
        m_newFolderInput = 0;
      }
      return UI_NOT_HANDLED;
    case UIEV_FOCUSED: Redraw(); return UI_NOT_HANDLED;
    case EV_UI_REFRESH:
      if (!ui_MainFrame::InputByte() && m_titleField && m_titleField->IsEditing()) {
        // Builds a new event with the same two data words, and sends it only while the title field
        // is being edited.
        fwEvent forwarded = {EV_UI_REFRESH, 0, event.FirstWord(), event.SecondWord()};
        uiWindow::DispatchEvent(m_titleField, &forwarded);
      }
      return UI_NOT_HANDLED;
    case EV_TEXT_INPUT_DONE: OnTextInput(event.Pointer<const char>()); return UI_HANDLED_SUCCESS;
    case UIEV_CLICKED: {
      // The popup's first row stands for the bookmark root.
      const char* text = event.Subject<const char>();
      const fwString chosen(text ? text : "");
      if (chosen == uiAppContext::Text(UI_TEXT_NO_FOLDER, "No Folder")) {
        if (m_folderChoice) {
          m_folderChoice->SelectItem(0);
          m_folderChoice->Redraw();
        }
      } else {
        SelectFolder(chosen.GetString());
      }
      return UI_HANDLED_SUCCESS;
    }
    case EV_FORM_CANCEL: {
      const char* text = event.Pointer<const char>();
      // The folders may have changed, so the choice is refilled before the named one is selected;
      // the other order would lose the selection.
      FillFolderChoice();
      if (text && *text) {
        SelectFolder(text);
      } else if (m_folderChoice) {
        m_folderChoice->SetText(uiAppContext::Text(164, "Default"));
        m_folderChoice->Redraw();
      }
      if (Parent()) {
        // The parent receives this screen as the first word and the original second word
        // unchanged.
        fwEvent forwarded = {EV_FORM_CANCEL, 0, reinterpret_cast<uintptr_t>(this), event.SecondWord()};
        uiWindow::DispatchEvent(Parent(), &forwarded);
      }
      if (m_panel && m_folderChoice) m_panel->SetActiveControl(m_folderChoice);
      return UI_HANDLED_SUCCESS;
    }
    default: return uiBookmarkForm::HandleEvent(event);
  }
}
