// The RSS feed form (see uiRssFeedListScreen.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiRssFeedListScreen.h"

#include <new>

#include "framework/fwObject.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/screens/uiFolderSelectPopup.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiChoiceBox.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"

namespace {

constexpr fwResult kSaved = UI_HANDLED_SUCCESS;
// OnCommand tells the two results apart with fw_Succeeded, so this must stay a code that
// fw_Succeeded refuses.
constexpr fwResult kNotSaved = UI_HANDLED;
constexpr uint8_t kTimerClass = 2;

}  // namespace

const uiScreenMaker uiRssFeedListScreen::kMaker = {&uiRssFeedListScreen::Make, &uiRssFeedListScreen::Started};

int uiRssFeedListScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  // As `out` is filled before Create runs, the caller holds the form even when Create answers 0.
  auto* screen = new (std::nothrow) uiRssFeedListScreen();
  *out = screen;
  if (!screen) return 0;
  return screen->Create(request->parent, int32_t(request->values[0]), int32_t(request->values[1]));
}

void uiRssFeedListScreen::Started(uiWindow* screen) {
  auto* form = dynamic_cast<uiRssFeedListScreen*>(screen);
  // Only an add form has a negative index. The busy box goes up for it even when Create asked for
  // no preview; the timer then takes it down at the latest.
  if (form && form->m_editedIndex < 0) form->ShowUpdating();
}

// ------------------------------------------------------------ life

uiRssFeedListScreen::uiRssFeedListScreen() = default;

uiRssFeedListScreen::~uiRssFeedListScreen() {
  // The qualified name states that this class's own version runs, as it must in a destructor. A
  // second run is harmless to the callback and the view mode, because Destroy clears the flags
  // that guard them.
  uiRssFeedListScreen::Destroy();
  StopTimer();
}

int uiRssFeedListScreen::Create(uiWindow* parent, int32_t mode, int32_t index) {
  m_editedIndex = index;
  uiMainFrame* frame = uiMainFrame::Current();
  if (mode == UI_FEEDFORM_FROM_PAGE && frame) {
    // Remembers that the frame was in view mode 1 before it is switched to 0, so that Destroy
    // knows to switch it back. In other modes of the form the view is left alone.
    m_browserNote = frame->ViewMode() == 1 ? 1 : 0;
    if (m_browserNote) frame->SetViewMode(0);
  }
  const bool editing = index >= 0;
  const char* title = editing ? uiAppContext::Text(kTextEditFeed, "Edit Feed")
                              : uiAppContext::Text(kTextAddFeed, "Add RSS Feed");
  // A failure here returns with the view mode already switched; m_browserNote stays set, so
  // Destroy still restores it.
  if (!uiFeedFormScreen::Create(parent, title, editing ? 1 : 0)) return 0;
  if (m_header) {
    m_header->SetIconImage(kHeaderImage);
    m_header->Redraw();
  }
  if (IRssClient* client = Client()) {
    // The client gets a bare pointer to this form, so Destroy must take the callback back before
    // the object goes. It is set before FetchPreview below so that the end of the preview cannot
    // be missed.
    client->SetProgressCallback(&OnProgress, reinterpret_cast<uintptr_t>(this));
    m_callbackSet = 1;
  }
  if (uiBrowser* view = ui_ActiveBrowser()) {
    // Kept in members because FillFromView needs them again when the preview ends. OnProgress
    // replaces only the title; the URL stays the one of the page.
    m_feedTitle = view->FeedTitle();
    m_feedUrl = view->FeedUrl();
  }
  if (mode == UI_FEEDFORM_EDIT && editing) {
    if (m_titleField) m_titleField->SetText(ui_FeedItemTitle(index).GetString());
    if (m_urlField) m_urlField->SetText(ui_FeedItemUrl(index).GetString());
    const int32_t parentIndex = ui_PageStorage_GetParentIndex(index);
    // A feed directly under the feed root has no folder name to show. The empty string then
    // selects "No Folder", the text SelectedFolder reads back as the root.
    const fwString folder = parentIndex > PAGE_RSSFEED_INDEX ? ui_FeedItemTitle(parentIndex) : fwString();
    SelectFolderChoice(folder.IsEmpty() ? uiAppContext::Text(kTextNoFolder, "No Folder") : folder.GetString());
  } else if (!editing) {
    FillFromView();
    SelectFolderChoice(uiAppContext::Text(kTextNoFolder, "No Folder"));
    if (mode == UI_FEEDFORM_FROM_PAGE && Client() && !m_feedUrl.IsEmpty()) {
      Client()->FetchPreview(m_feedUrl.GetString());
    }
  }
  return 1;
}

void uiRssFeedListScreen::Destroy() {
  StopTimer();
  // Once only: by the time the object goes, another screen may have set
  // its own callback.
  if (m_callbackSet && Client()) Client()->SetProgressCallback(nullptr, 0);
  m_callbackSet = 0;
  uiFeedFormScreen::Destroy();
  // The flag is cleared before the view is touched, so the mode is restored once, however often
  // Destroy is called.
  if (!m_browserNote) return;
  m_browserNote = 0;
  uiMainFrame* frame = uiMainFrame::Current();
  uiBrowser* view = ui_ActiveBrowser();
  if (frame && view) {
    view->Activate();
    frame->SetViewMode(1);
  }
}

void uiRssFeedListScreen::FillFromView() {
  if (m_titleField) m_titleField->SetText(m_feedTitle.GetString());
  if (m_urlField) m_urlField->SetText(m_feedUrl.GetString());
}

void uiRssFeedListScreen::ShowUpdating() {
  ShowPopup(uiAppContext::Text(kTextLoading, "Loading..."), UI_MSGBOX_BUSY, EV_UPDATING_POPUP_DONE, kLoadingMs);
  // The busy box has no time-out of its own.
  m_loadingTimer.Start(kLoadingMs, &OnLoadingTimeout, this, kTimerClass);
}

void uiRssFeedListScreen::StopTimer() {
  m_loadingTimer.Stop();
}

fwResult uiRssFeedListScreen::OnLoadingTimeout(void* context) {
  // The preview took too long: the form stays, filled from the page's link.
  auto* form = static_cast<uiRssFeedListScreen*>(context);
  if (form) form->EndLoading(true);
  return FW_OK;
}

void uiRssFeedListScreen::EndLoading(bool cancelPreview) {
  // Time-out, cancel and a finished preview all end here. The first two pass true to drop the
  // request still running; OnProgress passes false because the preview is already done.
  StopTimer();
  if (cancelPreview && Client()) Client()->CancelPreview();
  // Only the busy box is taken down. The event it answers with identifies it, so an error or
  // "Saved." box that has replaced it stays up.
  if (m_popup && m_popup->AnswerEvent() == EV_UPDATING_POPUP_DONE) ShowPopup(nullptr, 0, 0, 0);
  Redraw();
}

void uiRssFeedListScreen::OnProgress(int32_t state, int32_t, int32_t, uintptr_t user) {
  auto* form = reinterpret_cast<uiRssFeedListScreen*>(user);
  // Progress reports before the final state are ignored, so the box stays until the preview is
  // complete.
  if (state != RSS_PROGRESS_ALL_DONE || !form) return;
  rsFeedInfo* preview = nullptr;
  // The page's own title is replaced only by a preview title with text in it. If the preview
  // failed or has no title, the fields are still filled, from the values Create stored.
  if (form->Client() && fw_Succeeded(form->Client()->GetPreviewFeed(&preview)) && preview &&
      preview->documentTitle.text && preview->documentTitle.length) {
    form->m_feedTitle.Assign(preview->documentTitle.text, int(preview->documentTitle.length));
  }
  form->FillFromView();
  form->EndLoading(false);
}

// ------------------------------------------------------------ commands

void uiRssFeedListScreen::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(kCommandSave, 17, "Save"), ui_CommandItem(0, 0, ""),
                       ui_CommandItem(UI_COMMAND_CLOSE_BACK, 4, "Cancel"));
}

fwResult uiRssFeedListScreen::OnCommand(int32_t commandId) {
  if (commandId == kCommandSave) {
    // Validate has already shown its message, so the command counts as handled even though nothing
    // was saved. Submit, which hands its result to a caller, returns kNotSaved in the same case.
    if (Validate() != UI_FEEDFORM_VALID) return UI_HANDLED_SUCCESS;
    if (fw_Succeeded(Save(0))) {
      // The answer to this box drives the closing: OnDialogEvent turns EV_INFO_POPUP_DONE into
      // EV_FORM_OK, and that finishes the form with m_savedIndex.
      ShowPopup(uiAppContext::Text(kTextSaved, "Saved."), UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE,
                UI_MSGBOX_DEFAULT_TIMEOUT_MS);
    } else {
      Fail();
    }
    return UI_HANDLED_SUCCESS;
  }
  return uiFeedFormScreen::OnCommand(commandId);
}

void uiRssFeedListScreen::Fail() {
  // The form closes once the user has seen that nothing was stored.
  ShowPopup(uiAppContext::Text(kTextFailedToSave, "Failed to Save!"), UI_MSGBOX_OK, EV_LIMIT_POPUP_DONE, 0);
  // Without a box no answer will arrive to close the form on, so it closes at once.
  if (!m_popup) Destroy();
}

fwResult uiRssFeedListScreen::Submit() {
  if (Validate() != UI_FEEDFORM_VALID) return kNotSaved;
  return Save(0);
}

fwString uiRssFeedListScreen::TitleText() { return ui_TrimFormText(ui_FormFieldText(m_titleField)); }

fwString uiRssFeedListScreen::UrlText() { return ui_TrimFormText(ui_FormFieldText(m_urlField)); }

int32_t uiRssFeedListScreen::SelectedFolder() {
  fwString text = FolderChoiceText();
  // A longer choice text is looked up by its first UI_FEED_TITLE_MAX characters.
  if (text.GetLength() > UI_FEED_TITLE_MAX) text = text.Mid(0, UI_FEED_TITLE_MAX);
  // The root is recognised by its label alone, so this must be the same text that Create selects
  // and ReloadFolders adds. Any other name is searched for under the root, and a negative index
  // means that it was not found.
  if (text.IsEmpty() || text == uiAppContext::Text(kTextNoFolder, "No Folder")) return PAGE_RSSFEED_INDEX;
  return ui_FindFeedInFolder(PAGE_RSSFEED_INDEX, text.GetString(), nullptr, -1, 1);
}

int32_t uiRssFeedListScreen::FindClash(int32_t folder, const char* title, const char* url) {
  // A title match wins over a URL match: if item 12 has the title and item 15 the URL, the answer
  // is 12. The edited item is passed along to be left out, so that a feed does not clash with
  // itself.
  const int32_t sameTitle = ui_FindFeedInFolder(folder, title, nullptr, m_editedIndex, 0);
  return sameTitle >= 0 ? sameTitle : ui_FindFeedInFolder(folder, nullptr, url, m_editedIndex, 0);
}

int uiRssFeedListScreen::Validate() {
  const fwString title = TitleText();
  fwString url = UrlText();
  // The checks run in a fixed order and the first that fails shows its box and ends the
  // validation. The event given to each box decides what its answer leads to in OnDialogEvent or
  // the base form.
  if (title.IsEmpty()) {
    ShowPopup(uiAppContext::Text(kTextTitleEmpty, "Title is empty."), UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE, 0);
    return UI_FEEDFORM_EMPTY;
  }
  // Only a new feed's URL is normalized; an edited one is kept as typed. The test for an empty URL
  // comes after this, so it also covers a URL that normalizing left empty.
  if (m_editedIndex < 0 && !url.IsEmpty()) uiFeedSource::NormalizeUrl(url.GetString(), &url);
  if (url.IsEmpty()) {
    ShowPopup(uiAppContext::Text(kTextUrlEmpty, "URL is empty."), UI_MSGBOX_TIMED, EV_ERROR_POPUP_DONE, 0);
    return UI_FEEDFORM_EMPTY;
  }
  // Save reads the URL from the field again, so the normalized form has to be written back or the
  // typed one would be stored.
  if (m_urlField) m_urlField->SetText(url.GetString());
  const int32_t folder = SelectedFolder();
  if (ui_FindFeedInFolder(folder, title.GetString(), nullptr, m_editedIndex, 0) >= 0) {
    ShowPopup(uiAppContext::Text(kTextTitleInUse, "This title is already in use.\nOverwrite?"), UI_MSGBOX_YES_NO,
              EV_TITLE_IN_USE_ANSWER, 0);
    return UI_FEEDFORM_IN_USE;
  }
  if (ui_FindFeedInFolder(folder, nullptr, url.GetString(), m_editedIndex, 0) >= 0) {
    ShowPopup(uiAppContext::Text(kTextUrlInUse, "This url is already in use.\nOverwrite?"), UI_MSGBOX_YES_NO,
              EV_TITLE_IN_USE_ANSWER, 0);
    return UI_FEEDFORM_IN_USE;
  }
  // Editing adds no feed, so the limit concerns new ones only. It is tested after the clashes
  // because overwriting replaces a feed: with a full list the user is still asked about a title in
  // use.
  if (m_editedIndex < 0 && ui_CountFeeds() >= kMaxFeeds) {
    ShowPopup(uiAppContext::Text(kTextFeedFull, "RSS Feed is full."), UI_MSGBOX_OK, EV_LIMIT_POPUP_DONE, 0);
    return UI_FEEDFORM_FULL;
  }
  return UI_FEEDFORM_VALID;
}

fwResult uiRssFeedListScreen::Save(int overwrite) {
  const fwString title = TitleText();
  const fwString url = UrlText();
  const int32_t folder = SelectedFolder();
  // A folder name that was not found arrives here as a negative index and is refused before
  // anything is stored.
  if (title.IsEmpty() || url.IsEmpty() || folder < 0) return kNotSaved;
  // `overwrite` matters only for an edited feed; SaveNew replaces a clash whatever its value.
  const bool saved = m_editedIndex >= 0 ? SaveEdited(folder, title, url, overwrite) : SaveNew(folder, title, url);
  return saved ? kSaved : kNotSaved;
}

bool uiRssFeedListScreen::SaveEdited(int32_t folder, const fwString& title, const fwString& url, int overwrite) {
  if (overwrite) {
    const int32_t clash = FindClash(folder, title.GetString(), url.GetString());
    // The clashing item goes first, so that its title and URL are free when the edited item takes
    // them.
    if (clash >= 0) m_listener.DeleteItem(clash);
  }
  // The steps stop at the first failure, and what earlier steps stored stays stored. The move is
  // made only when the folder has changed.
  if (ui_PageStorage_SetTitle(m_editedIndex, title.GetString()) != PAGE_OK) return false;
  if (ui_PageStorage_SetFeedUrl(m_editedIndex, url.GetString()) != PAGE_OK) return false;
  if (ui_PageStorage_GetParentIndex(m_editedIndex) != folder &&
      ui_PageStorage_MoveItem(m_editedIndex, folder, nullptr) != PAGE_OK) {
    return false;
  }
  // The client is told of the change under the key stored with the page item, so item and feed
  // stay paired.
  uint32_t key = uint32_t(ui_PageStorage_GetFeedKey(m_editedIndex));
  if (!Client() || !fw_Succeeded(Client()->SetFeed(title.GetString(), url.GetString(), 1, &key))) return false;
  m_savedIndex = m_editedIndex;
  return true;
}

bool uiRssFeedListScreen::SaveNew(int32_t folder, const fwString& title, const fwString& url) {
  // A clash's page item goes first (the page storage refuses a second item
  // of its title); its feed goes only once the new one is in, and the item
  // comes back when the new one cannot be added.
  const int32_t clash = FindClash(folder, title.GetString(), url.GetString());
  fwString oldTitle, oldUrl;
  int32_t oldKey = -1;
  if (clash >= 0) {
    // Title, URL and key are read before the item is deleted, since they are needed afterwards to
    // put it back or to remove its feed.
    oldTitle = ui_FeedItemTitle(clash);
    oldUrl = ui_FeedItemUrl(clash);
    oldKey = ui_PageStorage_GetFeedKey(clash);
    // This deletes the page item alone. The client's feed stays under oldKey until the new one is
    // in, so an item put back with that key still has its feed.
    if (ui_PageStorage_DeleteFeed(clash) != PAGE_OK) return false;
  }
  const int32_t added = m_listener.AddFeed(folder, title.GetString(), url.GetString());
  // Index 0 counts as a failure too, not only negative answers. The old item returns to `folder`,
  // which is where FindClash found it.
  if (added < 1) {
    if (clash >= 0) ui_PageStorage_AddFeed(folder, oldTitle.GetString(), oldUrl.GetString(), 0, 0, oldKey);
    return false;
  }
  if (clash >= 0 && Client()) Client()->RemoveFeed(uint32_t(oldKey));
  m_savedIndex = added;
  return true;
}

// ------------------------------------------------------------ folders

void uiRssFeedListScreen::ReloadFolders() {
  uiFeedFormScreen::ReloadFolders();
  if (!m_folderNames) return;
  // The folder popup's first row stands for the feed root.
  if (auto* root = new (std::nothrow) fwString(uiAppContext::Text(kTextNoFolder, "No Folder"))) {
    // The list takes the string over only when AddTail succeeds; otherwise it is still ours to
    // delete.
    if (!m_folderNames->AddTail(root)) delete root;
  }
  uiFeedFolderChooser chooser(m_folderChoice, m_folderNames);
  chooser.FillFolderChoice(m_editedIndex);
}

void uiRssFeedListScreen::OpenFolderList() {
  // An earlier popup is removed first, so that m_folderPopup never loses track of one.
  DeleteFolderPopup();
  if (!m_folderNames || m_folderNames->GetCount() == 0) return;
  const fwString current = FolderChoiceText();
  const bool root = SelectedFolder() == PAGE_RSSFEED_INDEX;
  auto* popup = new (std::nothrow) uiFolderSelectPopup();
  if (!popup) return;
  // The root is passed as kTopLevel, not by its label. Until Open succeeds the popup is held only
  // by the local pointer, so a failure must delete it here.
  if (!popup->Open(this, root ? uiFolderSelectPopup::kTopLevel : current.GetString(), m_folderNames)) {
    delete popup;
    return;
  }
  m_folderPopup = popup;
  popup->AddListener(this);
  popup->Show(1, 1, 1);
}

// ------------------------------------------------------------ events

fwResult uiRssFeedListScreen::OnEvent(const uiEvent& event) {
  const bool fromSelf = event.Window() == this;
  // The window is tested for null first, because an event without a window would otherwise match a
  // panel that does not exist. The popup test below does the same.
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  bool mine = false;
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED:
    case EV_FORM_OK: mine = fromSelf; break;
    case EV_KEY_DOWN:
    case EV_CHAR: mine = fromPanel; break;
    case EV_POPUP_ANSWER: mine = event.Window() && event.Window() == m_popup; break;
    default: break;
  }
  // Events of the listed kinds are taken only from the expected window; a key from elsewhere, or
  // an answer from a popup other than the current one, goes to the base form.
  return mine ? OnDialogEvent(event) : uiFeedFormScreen::OnEvent(event);
}

fwResult uiRssFeedListScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED:
      if (m_folderPopup && event.Source() == m_folderPopup) DeleteFolderPopup();
      break;
    case EV_KEY_DOWN: {
      const fwResult keys = OnKeyDown(event.Key());
      // A result that fw_Succeeded refuses, UI_HANDLED among them, ends the key here. Otherwise
      // the base form gets the key as well.
      if (!fw_Succeeded(keys)) return keys;
      break;
    }
    case EV_CHAR:
      if (event.Key() == KC_LEFT || event.Key() == KC_RIGHT) return ui_FormCaretKey(this, event.Key(), event.SecondWord());
      break;
    case EV_POPUP_ANSWER:
      // Cancelling the busy box gives up the preview, not the form, so the answer is kept from the
      // base form.
      if (event.Code() == EV_UPDATING_POPUP_DONE && event.Value() == UI_ANSWER_CANCEL) {
        EndLoading(true);
        return UI_HANDLED_SUCCESS;
      }
      if (event.Code() == EV_INFO_POPUP_DONE) {
        ShowPopup(nullptr, 0, 0, 0);
        // Posted rather than handled at once, so that the form is finished after the handling of
        // the popup's answer has returned.
        uiWindow::PostEvent(this, EV_FORM_OK, this, m_savedIndex);
        return UI_HANDLED_SUCCESS;
      }
      if (event.Code() == EV_ERROR_POPUP_DONE) {
        const fwResult result = uiFeedFormScreen::OnDialogEvent(event);
        uiMainFrame* frame = uiMainFrame::Current();
        // Picks the field the message was about, in the order Validate tests them: the title if it
        // is empty, else the URL. With both filled no keyboard is opened.
        uiHeaderBar* field = TitleText().IsEmpty() ? m_titleField : UrlText().IsEmpty() ? m_urlField : nullptr;
        if (frame && field && !ui_MainFrame::InputByte()) {
          uiKeyboardRequest request = {0, field, 0, this, nullptr, 0, 0};
          fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
          // The event carries the address of a local request, so it has to be dispatched here; a
          // posted event would outlive it.
          uiWindow::DispatchEvent(frame, &event);
        }
        return result;
      }
      // Other answers, such as the one to the overwrite question or to the "RSS Feed is full."
      // box, go on to the base form.
      break;
    case EV_FORM_OK:
      if (event.Window() == this) {
        ui_FinishForm(this, uintptr_t(intptr_t(m_savedIndex)));
        return UI_HANDLED_SUCCESS;
      }
      break;
    default: break;
  }
  return uiFeedFormScreen::OnDialogEvent(event);
}
