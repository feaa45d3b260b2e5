// The download folder screen: listing, commands, folders and the result.
// See uiDownloadScreen.h.
#include "ui/screens/uiDownloadScreen.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwIFile.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwFile.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/base/uiDownloadManager.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/screens/uiDownloadRow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

// Layout rectangles and images.
constexpr uint32_t kLayoutHeader = 94;
constexpr uint32_t kLayoutPath = 393;
constexpr uint32_t kLayoutName = 394;
constexpr uint32_t kLayoutList = 395;
constexpr uint32_t kLayoutScreen = 93;
constexpr uint32_t kHeaderImage = 90;
constexpr uint32_t kPathTextColour = 0xc8c8c8;
constexpr int32_t kListFont = 28;
constexpr uint32_t kMetricFieldMargin = 22;
// Texts.
constexpr uint32_t kTextOpen = 637;
constexpr uint32_t kTextSave = 638;
constexpr uint32_t kTextNewFolder = 479;
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextCancel = 4;
constexpr uint32_t kTextBusy = 639;
constexpr uint32_t kTextFolderEmpty = 351;
constexpr uint32_t kTextNameEmpty = 352;
constexpr uint32_t kTextNameTooLong = 593;
constexpr uint32_t kTextFolderExists = 360;
constexpr uint32_t kTextTitleInUse = 361;
// Commands.
constexpr int32_t kCommandOk = 1;
constexpr int32_t kCommandNewFolder = 27;
// The keyboard for a folder name.
constexpr uint32_t kKeyboardFlags = 273;
constexpr uint32_t kBusyMs = 1000;
// The answer value that OnDialogEvent takes as a yes to overwriting; any other answer asks for a
// name again.
constexpr uint32_t kAnswerFirst = 18;

// The rows' icon kinds, the first rule that matches the lower-cased name.
struct KindRule {
  int32_t kind;
  // Places a rule does not fill are null, and KindOfName skips them.
  const char* marks[6];
};
// Order matters, since a mark may stand anywhere in the name and the first rule that matches wins:
// "a.jpg.tmp" is OTHER through ".tmp", and "a.jpg.zip" is an image because that rule comes before
// the archive rule.
constexpr KindRule kKindRules[] = {
    {UIDL_KIND_OTHER, {".tmp"}},
    {UIDL_KIND_IMAGE, {".ico", ".jpg", ".gif", ".png", ".bmp", ".wbmp"}},
    {UIDL_KIND_AUDIO, {".mp3", ".mp2", ".mid", ".wav"}},
    {UIDL_KIND_VIDEO, {"mpeg", ".avi", ".mov"}},
    {UIDL_KIND_TEXT, {".txt"}},
    {UIDL_KIND_WIDGET, {".wgt"}},
    {UIDL_KIND_ARCHIVE, {".zip"}},
};

// A null text becomes an empty string, so callers can compare or search the result without a test.
fwString Lower(const char* text) {
  fwString lower = text ? text : "";
  lower.MakeLower();
  return lower;
}

// Folders before files; within a kind by the lower-cased names' bytes.
bool Before(const uiDownloadScreen::Entry& a, const uiDownloadScreen::Entry& b) {
  const bool folderA = a.kind == uiDownloadScreen::kFolderKind;
  const bool folderB = b.kind == uiDownloadScreen::kFolderKind;
  if (folderA != folderB) return folderA;
  // Equal names give false in both directions, which keeps the order strict; ListFolder then
  // places the newer entry after the older one.
  return std::strcmp(Lower(a.name).GetString(), Lower(b.name).GetString()) < 0;
}

}  // namespace

int32_t uiDownloadScreen::KindOfName(const char* name) {
  const fwString lower = Lower(name);
  for (const KindRule& rule : kKindRules) {
    for (const char* mark : rule.marks)
      if (mark && std::strstr(lower.GetString(), mark)) return rule.kind;
  }
  return UIDL_KIND_OTHER;
}

const uiScreenMaker uiDownloadScreen::kMaker = {&uiDownloadScreen::Make, nullptr};

// The out pointer is set before Create runs, so when Create fails the caller gets 0 together with
// a pointer to the object, which is not deleted here. When memory runs out the pointer is null.
int uiDownloadScreen::Make(const uiScreenRequest* request, uiWindow** out) {
  if (!request || !out) return 0;
  auto* screen = new (std::nothrow) uiDownloadScreen();
  *out = screen;
  if (!screen) return 0;
  const fwRect rect = request->hasRect ? request->rect : ui_LayoutRect(kLayoutScreen);
  if (!screen->Create(request->parent, &rect, UI_DLSCREEN_OPEN)) return 0;
  screen->SetRequester(request->resultReceiver, request->resultEvent);
  return 1;
}

// ------------------------------------------------------------ life

uiDownloadScreen::uiDownloadScreen() = default;

// Destroy ends the windows and empties the lists, but the three control objects themselves are
// deleted only here. After an earlier Destroy the second call finds the lists empty and no popup.
// The qualified name shows that this class's own version runs, as it would in any destructor.
uiDownloadScreen::~uiDownloadScreen() {
  uiDownloadScreen::Destroy();
  delete m_list;
  delete m_pathField;
  delete m_nameField;
  m_list = nullptr;
  m_pathField = nullptr;
  m_nameField = nullptr;
}

int uiDownloadScreen::Create(uiWindow* parent, const fwRect* rect, int32_t mode) {
  if (!parent || !rect) return 0;
  // Any mode other than save is taken as open.
  m_mode = mode == UI_DLSCREEN_SAVE ? UI_DLSCREEN_SAVE : UI_DLSCREEN_OPEN;
  const char* title = m_mode == UI_DLSCREEN_SAVE ? uiAppContext::Text(kTextSave, "Save File To")
                                                 : uiAppContext::Text(kTextOpen, "Open File");
  char shown[513];
  std::snprintf(shown, sizeof shown, "%s", title ? title : "");
  if (!uiDialog::Create(parent, rect, ui_LayoutRect(kLayoutHeader).Height(), shown, 1, 0)) return 0;
  if (m_header) m_header->SetIconImage(kHeaderImage);
  if (m_panel) m_panel->AddListener(this);
  // The root is the first element of the folder path, so a depth of 1 means the top. The list
  // holds plain pointers: the string is deleted here if it cannot be added, otherwise when the
  // user goes back or in Destroy.
  auto* root = new (std::nothrow) fwString(UI_DL_ROOT);
  if (!root || !m_folders.AddTail(root)) {
    delete root;
    return 0;
  }
  // The controls come first because ListFolder fills the path field and the list.
  BuildControls();
  ListFolder();
  return 1;
}

// A control that cannot be made is deleted and its member stays null; the screen goes on without
// it, so every later use of these members has to test for null.
void uiDownloadScreen::BuildControls() {
  if (!m_panel) return;
  // Addresses of the members, so that one loop can make both fields and store each in its own
  // place.
  uiHeaderBar** fields[2] = {&m_pathField, &m_nameField};
  const uint32_t rects[2] = {kLayoutPath, kLayoutName};
  for (int i = 0; i < 2; ++i) {
    fwRect r = ui_LayoutRect(rects[i]);
    auto* field = new (std::nothrow) uiHeaderBar();
    if (!field) continue;
    if (!field->Create(m_panel, &r, 0, 0, 0)) {
      delete field;
      continue;
    }
    field->SetMaxLength(kFieldMax);
    // A form's field: its skins and its text clear of their caps.
    field->UseFieldSkins();
    field->SetSideMargins(ui_LayoutMetric(kMetricFieldMargin), uiEdit::kMarginTop, uiEdit::kMarginBottom);
    AddControl(field, i == 1);
    *fields[i] = field;
  }
  if (m_pathField) {
    m_pathField->SetEditable(0);
    m_pathField->SetTextColour(kPathTextColour);
  }
  fwRect r = ui_LayoutRect(kLayoutList);
  auto* list = new (std::nothrow) uiPartListView();
  if (list && list->Create(m_panel, &r)) {
    list->SetFont(ui_ScaledFontHeight(kListFont), 0);
    list->SetStyle(list->Style() | UIWS_SCROLLBAR);
    AddControl(list, 1);
    // Makes the screen hear the list's clicks, which OnEvent accepts only when they come from
    // m_list.
    list->AddListener(this);
    m_list = list;
  } else {
    delete list;
  }
}

void uiDownloadScreen::Destroy() {
  // A screen that is already destroyed must not send the frame back to the page a second time. The
  // other tests limit this to the screen that the factory holds in its downloads slot, while the
  // frame's view mode is 0.
  if (m_state != UISTATE_DESTROYED) {
    // The frame leaves the screen for the page.
    auto* frame = dynamic_cast<uiMainFrame*>(uiAppContext::MainFrame());
    if (frame && frame->ScreenFactory() && frame->ScreenFactory()->Slot(UISLOT_DOWNLOADS) == this &&
        frame->ViewMode() == 0) {
      ui_CloseScreenToBrowser();
    }
  }
  if (uiMessageBox* popup = m_popup) {
    // Cleared before the popup is ended, so that an event arriving meanwhile no longer matches it
    // and cannot queue it for deletion again.
    m_popup = nullptr;
    uiDeferredRelease::End(popup);
  }
  if (m_list) m_list->Destroy();
  if (m_pathField) m_pathField->Destroy();
  if (m_nameField) m_nameField->Destroy();
  // Comes after the list is destroyed, because the rows carry pointers to these entries as their
  // user data.
  FreeEntries();
  while (fwString* folder = m_folders.GetFirst()) {
    m_folders.Remove(folder);
    delete folder;
  }
  uiDialog::Destroy();
}

void uiDownloadScreen::FreeEntries() {
  while (Entry* entry = m_entries.GetFirst()) {
    m_entries.Remove(entry);
    // Entries come from fw_AllocZero and hold plain data only, so they are given back with fw_Free
    // and not with delete.
    fw_Free(entry);
  }
}

// Walks the list from its start, so the cost grows with the index; an index past the end gives
// null.
const uiDownloadScreen::Entry* uiDownloadScreen::EntryAt(uint32_t index) const {
  uint32_t i = 0;
  for (Entry* entry : m_entries)
    if (i++ == index) return entry;
  return nullptr;
}

// ------------------------------------------------------------ listing

fwString uiDownloadScreen::FolderText() const {
  fwString text;
  for (fwString* folder : m_folders) {
    text.Append(*folder);
    text.Append("/");
  }
  return text;
}

// Rebuilds the entries and rows from m_folders, so a caller changes the folder path first. Callers
// that change folders follow it with RebuildCommandBar, since the bar's choice depends on the
// m_hasFolder found here.
void uiDownloadScreen::ListFolder() {
  if (m_list) {
    // The rows go before FreeEntries, because they point to the entries it frees.
    m_list->RemoveAllItems();
    m_list->ScrollTo(0, 0);
  }
  FreeEntries();
  m_busyNotices = 0;
  const fwString path = FolderText();
  if (m_pathField) m_pathField->SetText(path);

  m_hasFolder = 0;
  IFileSystem* fs = nullptr;
  {
    fwRef holder;
    // Detach hands the holder's reference over to fs, which is why the method has to release it
    // after the loop.
    if (fw_CreateInstance(&holder, CLSID_FILE_SYSTEM) && holder) fs = static_cast<IFileSystem*>(holder.Detach());
  }
  fwString folder = path;
  // The search takes the folder without its last slash: "download/a/" becomes "download/a".
  if (folder.GetLength() > 0) folder.Assign(path.GetString(), path.GetLength() - 1);
  fwDirEntry found;
  uint32_t count = 0;
  // Without a file system the loop starts with a failure and its body never runs, so the folder
  // shows as empty. Each continue still moves on through FindNext.
  for (fwResult r = fs ? fs->FindFirst(folder, &found) : FW_FAIL; fw_Succeeded(r); r = fs->FindNext(1, &found)) {
    found.name[sizeof found.name - 1] = 0;
    if (!found.name[0] || std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0) continue;
    auto* entry = static_cast<Entry*>(fw_AllocZero(sizeof(Entry)));
    if (!entry) break;
    // Only this bit of the found kind is kept; everything without it is listed as a file.
    entry->kind = (found.kind & 2) ? kFolderKind : 0;
    // Copies 256 bytes, including the terminator set above, which relies on both name arrays
    // having the same size.
    std::memcpy(entry->name, found.name, sizeof entry->name);
    // In order: before the first entry that sorts after it.
    int32_t position = 0;
    bool placed = false;
    // With folder "b", "a.txt" and "c.txt" in the list, a new "B.txt" passes the first two and
    // goes in at position 2. The loop must stop right after the insertion, because the list has
    // changed under it.
    for (Entry* other : m_entries) {
      if (Before(*entry, *other)) {
        m_entries.InsertAt(entry, position);
        placed = true;
        break;
      }
      ++position;
    }
    if (!placed) m_entries.AddTail(entry);
    if (entry->kind == kFolderKind) m_hasFolder = 1;
    // The notice is shown again for each entry from the 52nd on, so a folder with 60 entries shows
    // it 9 times. Each one replaces the last through ShowPopup.
    if (++count >= kBusyFromEntry) {
      ShowPopup(kTextBusy, "Task Processing...", UI_MSGBOX_TIMED, 0, kBusyMs);
      ++m_busyNotices;
      // The loop keeps the UI thread busy, so the screen is updated by hand to make the notice
      // appear.
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
    }
  }
  if (fs) fs->Release();

  if (m_list) {
    // The rows follow the order of the entries, one for each; OpenEntry relies on this when it
    // uses a clicked row's index with EntryAt.
    for (Entry* entry : m_entries) {
      const int32_t kind = entry->kind == kFolderKind ? UIDL_KIND_FOLDER : KindOfName(entry->name);
      auto* row = new (std::nothrow) uiDownloadRow(entry->name, kind, reinterpret_cast<uintptr_t>(entry));
      // A row the list did not take still belongs to this method.
      if (row && !m_list->AddItem(row)) delete row;
    }
    m_list->Layout();
  }
  // Back leads up from a folder inside "download".
  if (m_header) m_header->ShowBackMark(m_folders.GetCount() > 1);
  Redraw();
}

// ------------------------------------------------------------ commands

void uiDownloadScreen::RebuildCommandBar() {
  auto* frame = dynamic_cast<uiMainFrame*>(uiAppContext::MainFrame());
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  bar->owner = this;
  bar->filter = nullptr;
  // Save mode offers either the new-folder command or OK, depending on whether the last listing
  // found a folder; open mode offers only the cancel command.
  if (m_mode == UI_DLSCREEN_SAVE) {
    if (m_hasFolder) bar->AddItem(kCommandNewFolder, 0, 0, 0, kTextNewFolder);
    else bar->AddItem(kCommandOk, 0, 0, 0, kTextOk);
  }
  bar->AddItem(UI_COMMAND_CLOSE, 0, 0, 0, kTextCancel);
  bar->Redraw();
}

void uiDownloadScreen::OnActivate() { RebuildCommandBar(); }

// A null path reports a cancel, with length 0. The event carries the caller's own text, not a
// copy. The requester's event id is used only if there is a requester and the id is not 0;
// otherwise EV_DOWNLOAD_DONE is sent.
void uiDownloadScreen::Report(const char* path) {
  uiWindow* target = m_requester ? m_requester : this;
  const uint32_t id = m_requester && m_resultEvent ? m_resultEvent : EV_DOWNLOAD_DONE;
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(path), path ? std::strlen(path) : 0};
  uiWindow::DispatchEvent(target, &event);
}

fwResult uiDownloadScreen::OnCommand(int32_t commandId) {
  switch (commandId) {
    case kCommandOk:
      SaveHere();
      return UI_HANDLED_SUCCESS;
    case UI_COMMAND_CLOSE:
    case UI_COMMAND_CLOSE_BACK:
      // The cancel is reported while the screen is still whole; Destroy follows.
      Report(nullptr);
      Destroy();
      return UI_HANDLED_SUCCESS;
    case kCommandNewFolder:
      AskForName(true);
      return UI_HANDLED_SUCCESS;
    default:
      return uiDialog::OnCommand(commandId);
  }
}

void uiDownloadScreen::SaveHere() {
  char name[kFieldMax + 1] = {};
  if (m_nameField) m_nameField->GetText(name, sizeof name);
  fwString trimmed = name;
  trimmed.Trim();
  // An empty name and a refused one get the same message, and its answer opens the keyboard again
  // for the file name.
  if (trimmed.GetLength() == 0 || !ui_IsSafeDownloadName(trimmed)) {
    ShowPopup(kTextNameEmpty, "Please input the name.", UI_MSGBOX_OK, EV_ERROR_POPUP_DONE, 0);
    return;
  }
  // Kept in a member because the answer to the overwrite question comes later, as an event, and
  // needs the path then.
  m_chosen = FolderText();
  m_chosen.Append(trimmed);
  if (fw_Succeeded(uiFileHelper::FileExists(m_chosen))) {
    ShowPopup(kTextTitleInUse, "This title is already in use.\nOverwrite?", UI_MSGBOX_YES_NO,
              EV_TITLE_IN_USE_ANSWER, 0);
    return;
  }
  fwEvent event = {EV_DOWNLOAD_DONE, 0, reinterpret_cast<uintptr_t>(m_chosen.GetString()),
                   uintptr_t(m_chosen.GetLength())};
  uiWindow::DispatchEvent(this, &event);
}

void uiDownloadScreen::AskForName(bool newFolder) {
  // The typed text comes back in an event that does not say what it was for, so this flag tells
  // OnDialogEvent whether it names a folder or a file.
  m_newFolderMode = newFolder ? 1 : 0;
  auto* frame = dynamic_cast<uiMainFrame*>(uiAppContext::MainFrame());
  if (!frame) return;
  // The request lives on the stack and is passed by address, so it is good only until this method
  // returns. A folder name has no target field and a limit of 245 characters; a file name is tied
  // to the name field, with 260.
  uiKeyboardRequest request = {0, newFolder ? nullptr : m_nameField, 0, this, "", kKeyboardFlags,
                               uint32_t(newFolder ? kMaxFolderName : kFieldMax)};
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}

// The refusals pass 0 as the answer event, so closing their popup starts nothing more; the user
// has to choose the command again.
void uiDownloadScreen::MakeFolder(const char* name) {
  fwString trimmed = name ? name : "";
  if (trimmed.GetLength() == 0) {
    ShowPopup(kTextFolderEmpty, "Folder name is empty.", UI_MSGBOX_OK, 0, 0);
    return;
  }
  // A length of 245 is still accepted, 246 is not.
  if (size_t(trimmed.GetLength()) > kMaxFolderName) {
    ShowPopup(kTextNameTooLong, "Name is too long..", UI_MSGBOX_OK, 0, 0);
    return;
  }
  // The name stays one folder inside "download".
  if (!ui_IsSafeDownloadName(trimmed)) {
    ShowPopup(kTextFolderEmpty, "Folder name is empty.", UI_MSGBOX_OK, 0, 0);
    return;
  }
  fwString path = FolderText();
  path.Append(trimmed);
  // The file layer sees files only: a folder that is there refuses to be
  // made again.
  if (fw_Succeeded(uiFileHelper::FileExists(path)) || !fw_Succeeded(uiFileHelper::MakeDirectory(path))) {
    ShowPopup(kTextFolderExists, "Folder is Already Exist.", UI_MSGBOX_OK, 0, 0);
    return;
  }
  ListFolder();
  RebuildCommandBar();
}

void uiDownloadScreen::OpenEntry(int32_t index) {
  const Entry* entry = index >= 0 ? EntryAt(uint32_t(index)) : nullptr;
  if (!entry || !entry->name[0]) return;
  if (entry->kind == kFolderKind) {
    // The name is copied because ListFolder frees the entries; entry must not be used after that
    // call.
    auto* folder = new (std::nothrow) fwString(entry->name);
    if (!folder || !m_folders.AddTail(folder)) {
      delete folder;
      return;
    }
    m_hasFolder = 0;
    ListFolder();
    RebuildCommandBar();
    return;
  }
  // In save mode a click on a file does nothing.
  if (m_mode != UI_DLSCREEN_OPEN) return;
  // The path the page gets joins the folders with backslashes.
  m_chosen.Empty();
  for (fwString* folder : m_folders) {
    m_chosen.Append(*folder);
    m_chosen.Append("\\");
  }
  m_chosen.Append(entry->name);
  // The path is a copy in m_chosen, so it does not depend on the entry, which Destroy frees.
  Report(m_chosen.GetString());
  Destroy();
}

// ------------------------------------------------------------ events

fwResult uiDownloadScreen::OnEvent(const uiEvent& event) {
  switch (event.Id()) {
    case EV_TEXT_INPUT_DONE:
    case EV_UI_REFRESH:
    case UIEV_CHILD_DESTROYED:
      return OnDialogEvent(event);
    case EV_POPUP_ANSWER:
      // An answer from a popup that has since been replaced goes to the base class and cannot
      // start an overwrite or a keyboard here.
      if (m_popup && event.Window() == m_popup) return OnDialogEvent(event);
      break;
    case UIEV_CLICKED:
      if (m_list && event.Window() == m_list) return OnDialogEvent(event);
      break;
    default:
      break;
  }
  return uiDialog::OnEvent(event);
}

fwResult uiDownloadScreen::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_CLICKED:
      OpenEntry(event.Index());
      return UI_HANDLED_SUCCESS;
    case EV_TEXT_INPUT_DONE: {
      const char* text = event.Pointer<const char>();
      if (m_newFolderMode) {
        // Cleared before the folder is made, so the next text is taken as a file name unless
        // AskForName sets it again.
        m_newFolderMode = 0;
        MakeFolder(text);
      } else if (text && *text && m_nameField) {
        m_nameField->SetText(text);
      }
      return UI_HANDLED_SUCCESS;
    }
    case UIEV_COMMAND_KEY:
      if (event.SignedCode() == UI_COMMAND_CLOSE_BACK && m_header && event.Pointer<uiDialogHeader>() == m_header) {
        // The root folder is never removed: at depth 1 the key counts as handled but changes
        // nothing.
        if (m_folders.GetCount() >= 2) {
          fwString* last = m_folders.GetLast();
          m_folders.Remove(last);
          delete last;
          ListFolder();
          RebuildCommandBar();
        }
        return UI_HANDLED_SUCCESS;
      }
      return uiDialog::OnDialogEvent(event);
    case EV_POPUP_ANSWER:
      // The code is compared with the answer event that was given to ShowPopup, which tells the
      // two questions apart.
      if (event.Code() == EV_TITLE_IN_USE_ANSWER) {
        if (event.Value() == kAnswerFirst) {
          uiFileHelper::DeleteFile(m_chosen);
          // Runs the whole check again: once the old file is gone the name passes, and if it could
          // not be deleted the question comes back.
          SaveHere();
        } else {
          AskForName(false);
        }
      } else if (event.Code() == EV_ERROR_POPUP_DONE) {
        AskForName(false);
      }
      return UI_HANDLED_SUCCESS;
    case EV_UI_REFRESH:
      // A nonzero input byte selects the first row; otherwise the index is -1, which stands for no
      // row.
      if (m_list) m_list->SelectItem(ui_MainFrame::InputByte() ? 0 : -1, ui_MainFrame::InputByte() ? 1 : 0);
      return UI_HANDLED_SUCCESS;
    case UIEV_CHILD_DESTROYED:
      // A popup that closed itself is deleted after this event.
      if (m_popup && event.Source() == m_popup) {
        uiMessageBox* popup = m_popup;
        m_popup = nullptr;
        // If the popup cannot be queued for later deletion it is deleted at once, so it is not
        // left without an owner.
        if (!uiDeferredRelease::Add(static_cast<uiWindow*>(popup))) delete popup;
      }
      return UI_NOT_HANDLED;
    default:
      return uiDialog::OnDialogEvent(event);
  }
}

// Only one popup exists at a time: the old one is ended before the new one is made, so when the
// new one fails there is none and m_popup is null.
void uiDownloadScreen::ShowPopup(uint32_t textId, const char* fallback, uint32_t kind, uint32_t answerEvent,
                                 uint32_t timeoutMs) {
  if (uiMessageBox* old = m_popup) {
    m_popup = nullptr;
    uiDeferredRelease::End(old);
  }
  auto* box = new (std::nothrow) uiMessageBox();
  if (!box) return;
  if (!box->Show(this, uiAppContext::Text(textId, fallback), kind, answerEvent, timeoutMs)) {
    box->Destroy();
    delete box;
    return;
  }
  // The answer and the closing of the popup reach OnEvent through this listener.
  box->AddListener(this);
  box->Show(1, 1, 1);
  // Set only once the box is shown, so m_popup never points to a box that failed.
  m_popup = box;
}

void uiDownloadScreen::OnLayoutChanged(uint32_t value) {
  // The two arrays run in parallel: each id must stand at the same index as its control.
  const uint32_t ids[3] = {kLayoutPath, kLayoutName, kLayoutList};
  uiWindow* controls[3] = {m_pathField, m_nameField, m_list};
  for (int i = 0; i < 3; ++i) {
    if (!controls[i]) continue;
    fwRect r = ui_LayoutRect(ids[i]);
    controls[i]->SetRect(&r, 1);
  }
  // The rows are laid out again after the list has its new rectangle, since their places follow
  // from it.
  if (m_list) m_list->Layout();
  uiDialog::OnLayoutChanged(value);
}
